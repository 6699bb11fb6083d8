#include "schedule.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace tamsel::network {

namespace {

struct Show {
    const char *start;
    const char *end;
    const char *show;
    const char *host;
    const char *description;
    const char *genre;
};

constexpr std::array<const char *, 7> days = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                              "Freitag", "Samstag",  "Sonntag"};
constexpr std::array<const char *, 7> dayIds = {"mo", "di", "mi", "do", "fr", "sa", "so"};

const Show night{
    "02:00", "06:00", "Nachtflug", "Tamsel Automatik", "Vier Stunden Musik ohne Moderation für alle, die wach sind.",
    "Mix"};

const Show weekdayMorning{"06:00",
                          "10:00",
                          "Tamsel am Morgen",
                          "Lena Hartmann & Tim Becker",
                          "Gut gelaunt in den Tag: Wetter, Verkehr und die besten Hits.",
                          "Pop"};
const Show weekdayNoon{
    "10:00", "14:00", "Mittagsmix", "Sabine Krüger", "Die Hits von heute und die Klassiker von gestern.", "Pop"};
const Show weekdayAfternoon{
    "14:00",     "18:00", "Feierabend-Countdown", "Jonas Albrecht", "Mit Schwung in den Feierabend, mit euren Grüßen.",
    "Pop & Rock"};
const Show weekdayLate{
    "22:00", "02:00", "Nachtexpress", "Mara Voss", "Ruhige Töne und lange Geschichten bis tief in die Nacht.", "Chill"};

const std::array<Show, 5> weekdayEvening = {{
    {"18:00", "22:00", "Rock Block", "Kai Brandt", "Vier Stunden Gitarren, laut und ohne Kompromisse.", "Rock"},
    {"18:00", "22:00", "Schlagerabend", "Heike Sonnenberg", "Zum Mitsingen: die größten deutschen Hits.", "Schlager"},
    {"18:00", "22:00", "Remix Labor", "DJ Fenna", "Bekannte Songs, neu gebaut und schneller.", "Remix"},
    {"18:00", "22:00", "Live Session", "Tom Reinhardt", "Bands und Künstler live bei uns im Studio.", "Live"},
    {"18:00", "22:00", "Freitag Clubnacht", "DJ Fenna & Marlon", "Der Start ins Wochenende, direkt aus dem Club.",
     "Dance"},
}};

const std::array<Show, 6> saturday = {{
    night,
    {"06:00", "10:00", "Wochenend-Frühstück", "Anna Wiegand", "Ausschlafen erlaubt: entspannt in den Samstag.", "Pop"},
    {"10:00", "14:00", "Die Samstags-Charts", "Tim Becker", "Die 40 meistgespielten Songs der Woche.", "Charts"},
    {"14:00", "18:00", "Samstag Nonstop", "Tamsel Automatik", "Ein Hit nach dem anderen, ohne Unterbrechung.", "Mix"},
    {"18:00", "22:00", "Party-Mix", "DJ Marlon", "Die Vorglüh-Playlist für den Samstagabend.", "Dance"},
    {"22:00", "02:00", "Clubnacht Spezial", "DJ Fenna", "Gastsets aus den Clubs der Republik.", "Remix"},
}};

const std::array<Show, 6> sunday = {{
    night,
    {"06:00", "10:00", "Sonntagsfrühstück", "Anna Wiegand", "Kaffee, Zeitung und Musik zum Wachwerden.", "Pop"},
    {"10:00", "14:00", "Schlager-Sonntag", "Heike Sonnenberg", "Vier Stunden die schönsten Schlager.", "Schlager"},
    {"14:00", "18:00", "Hörerwünsche", "Sabine Krüger", "Ihr wünscht, wir spielen: eure Song-Requests.", "Wunschmusik"},
    {"18:00", "22:00", "Unplugged am Sonntag", "Tom Reinhardt", "Akustische Versionen und leise Töne.", "Akustik"},
    {"22:00", "02:00", "Sonntagsausklang", "Mara Voss", "Ruhig in die neue Woche.", "Chill"},
}};

}  // namespace

nlohmann::ordered_json scheduleJson() {
    auto out = nlohmann::ordered_json::array();
    int order = 0;
    auto add = [&](int day, const Show &s) {
        std::string id = std::string(dayIds[day]) + "-" + std::string(s.start).replace(2, 1, "");
        out.push_back({{"id", id},
                       {"day", days[day]},
                       {"timeStart", s.start},
                       {"timeEnd", s.end},
                       {"show", s.show},
                       {"host", s.host},
                       {"description", s.description},
                       {"genre", s.genre},
                       {"order", order++}});
    };
    for (int day = 0; day < 5; ++day) {
        for (const Show *s :
             {&night, &weekdayMorning, &weekdayNoon, &weekdayAfternoon, &weekdayEvening[day], &weekdayLate})
            add(day, *s);
    }
    for (const auto &s : saturday) add(5, s);
    for (const auto &s : sunday) add(6, s);
    return out;
}

}  // namespace tamsel::network
