/*
 * Holds the compiled-in cities of each German state with their positions and finds them by the
 * state's name. stateCities builds one table on its first call and hands out that same object from
 * then on. citiesOf searches it and answers with a reference into it, or to a shared empty list
 * when the name is unknown. Nothing changes the table once it is built, so these references stay
 * good until the statics are destroyed at exit. The order inside a list carries through to the
 * weather records, because fetchCities returns its results in the order it was given.
 */
#include "weather/germany_states.h"

namespace tamsel {

namespace {
// Fixes the type of each inner braced list in the table, so the compiler does not have to choose
// among the constructors of pair, vector and StateCity for nested braces. The elements of an
// initializer_list are const and are therefore copied into the vector, not moved. That costs
// little: it happens once, while the table is built, and copies of a QString share their
// characters.
std::vector<StateCity> cities(std::initializer_list<StateCity> list) { return list; }
}  // namespace

// The map sorts its keys by QString comparison, so walking it starts with Baden-Württemberg and
// not with Schleswig-Holstein, the first entry written below. Code that needs the states from
// north to south has to walk bundeslaender() and look each name up here. Inside a state the vector
// keeps the written order. A key has to equal BundeslandInfo::name character for character,
// umlauts and hyphens included, or the lookup for that state finds no cities.
const std::map<QString, std::vector<StateCity>> &stateCities() {
    // Built by the first call; the language makes other threads wait until a function static is
    // ready. Each entry is name, latitude, longitude: Kiel lies at 54.32 north and 10.14 east.
    // Swapped numbers would compile just as well but put the dot far off the map, as kGermanyBox
    // spans latitudes 47.2701 to 55.0586 and longitudes 5.8663 to 15.0419. A state may appear only
    // once, since a map keeps one entry per key and drops another without an error.
    static const std::map<QString, std::vector<StateCity>> table{
        {QStringLiteral("Schleswig-Holstein"), cities({{QStringLiteral("Kiel"), 54.32, 10.14},
                                                       {QStringLiteral("Lübeck"), 53.87, 10.68},
                                                       {QStringLiteral("Flensburg"), 54.78, 9.44},
                                                       {QStringLiteral("Neumünster"), 54.07, 9.98},
                                                       {QStringLiteral("Norderstedt"), 53.69, 9.98},
                                                       {QStringLiteral("Husum"), 54.48, 9.05}})},
        {QStringLiteral("Hamburg"), cities({{QStringLiteral("Hamburg"), 53.55, 9.99},
                                            {QStringLiteral("Harburg"), 53.46, 9.98},
                                            {QStringLiteral("Bergedorf"), 53.49, 10.21},
                                            {QStringLiteral("Wandsbek"), 53.57, 10.10}})},
        {QStringLiteral("Mecklenburg-Vorpommern"), cities({{QStringLiteral("Rostock"), 54.09, 12.10},
                                                           {QStringLiteral("Schwerin"), 53.63, 11.41},
                                                           {QStringLiteral("Neubrandenburg"), 53.56, 13.26},
                                                           {QStringLiteral("Stralsund"), 54.31, 13.08},
                                                           {QStringLiteral("Greifswald"), 54.09, 13.39},
                                                           {QStringLiteral("Zingst"), 54.44, 12.68}})},
        {QStringLiteral("Niedersachsen"), cities({{QStringLiteral("Hannover"), 52.37, 9.73},
                                                  {QStringLiteral("Braunschweig"), 52.27, 10.52},
                                                  {QStringLiteral("Oldenburg"), 53.14, 8.21},
                                                  {QStringLiteral("Osnabrück"), 52.28, 8.05},
                                                  {QStringLiteral("Wolfsburg"), 52.42, 10.79},
                                                  {QStringLiteral("Göttingen"), 51.53, 9.94},
                                                  {QStringLiteral("Wilhelmshaven"), 53.53, 8.11}})},
        {QStringLiteral("Bremen"),
         cities({{QStringLiteral("Bremen"), 53.08, 8.80}, {QStringLiteral("Bremerhaven"), 53.54, 8.58}})},
        {QStringLiteral("Brandenburg"), cities({{QStringLiteral("Potsdam"), 52.40, 13.07},
                                                {QStringLiteral("Cottbus"), 51.76, 14.33},
                                                {QStringLiteral("Brandenburg an der Havel"), 52.41, 12.56},
                                                {QStringLiteral("Frankfurt (Oder)"), 52.35, 14.55},
                                                {QStringLiteral("Oranienburg"), 52.75, 13.24}})},
        {QStringLiteral("Berlin"), cities({{QStringLiteral("Berlin"), 52.52, 13.41},
                                           {QStringLiteral("Spandau"), 52.54, 13.20},
                                           {QStringLiteral("Köpenick"), 52.44, 13.57}})},
        {QStringLiteral("Nordrhein-Westfalen"), cities({{QStringLiteral("Köln"), 50.94, 6.96},
                                                        {QStringLiteral("Düsseldorf"), 51.23, 6.78},
                                                        {QStringLiteral("Dortmund"), 51.51, 7.47},
                                                        {QStringLiteral("Essen"), 51.46, 7.01},
                                                        {QStringLiteral("Bonn"), 50.74, 7.10},
                                                        {QStringLiteral("Duisburg"), 51.43, 6.76},
                                                        {QStringLiteral("Bochum"), 51.48, 7.22},
                                                        {QStringLiteral("Bielefeld"), 52.02, 8.53},
                                                        {QStringLiteral("Münster"), 51.96, 7.63},
                                                        {QStringLiteral("Aachen"), 50.78, 6.08}})},
        {QStringLiteral("Sachsen-Anhalt"), cities({{QStringLiteral("Magdeburg"), 52.13, 11.64},
                                                   {QStringLiteral("Halle"), 51.48, 11.97},
                                                   {QStringLiteral("Dessau"), 51.84, 12.24}})},
        {QStringLiteral("Thüringen"), cities({{QStringLiteral("Erfurt"), 50.98, 11.03},
                                              {QStringLiteral("Jena"), 50.93, 11.59},
                                              {QStringLiteral("Gera"), 50.88, 12.08},
                                              {QStringLiteral("Weimar"), 50.98, 11.33},
                                              {QStringLiteral("Suhl"), 50.61, 10.69}})},
        {QStringLiteral("Sachsen"), cities({{QStringLiteral("Dresden"), 51.05, 13.74},
                                            {QStringLiteral("Leipzig"), 51.34, 12.37},
                                            {QStringLiteral("Chemnitz"), 50.83, 12.92},
                                            {QStringLiteral("Zwickau"), 50.72, 12.49},
                                            {QStringLiteral("Görlitz"), 51.15, 14.99}})},
        {QStringLiteral("Hessen"), cities({{QStringLiteral("Frankfurt"), 50.11, 8.68},
                                           {QStringLiteral("Wiesbaden"), 50.08, 8.24},
                                           {QStringLiteral("Kassel"), 51.31, 9.50},
                                           {QStringLiteral("Darmstadt"), 49.87, 8.65},
                                           {QStringLiteral("Offenbach"), 50.10, 8.76},
                                           {QStringLiteral("Gießen"), 50.58, 8.68}})},
        {QStringLiteral("Rheinland-Pfalz"), cities({{QStringLiteral("Mainz"), 49.99, 8.27},
                                                    {QStringLiteral("Ludwigshafen"), 49.48, 8.45},
                                                    {QStringLiteral("Koblenz"), 50.35, 7.59},
                                                    {QStringLiteral("Trier"), 49.75, 6.64},
                                                    {QStringLiteral("Kaiserslautern"), 49.44, 7.77}})},
        {QStringLiteral("Saarland"), cities({{QStringLiteral("Saarbrücken"), 49.23, 7.00},
                                             {QStringLiteral("Neunkirchen"), 49.34, 7.18},
                                             {QStringLiteral("Homburg"), 49.32, 7.34},
                                             {QStringLiteral("Völklingen"), 49.25, 6.85}})},
        {QStringLiteral("Baden-Württemberg"), cities({{QStringLiteral("Stuttgart"), 48.78, 9.18},
                                                      {QStringLiteral("Freiburg"), 47.99, 7.85},
                                                      {QStringLiteral("Karlsruhe"), 49.01, 8.40},
                                                      {QStringLiteral("Mannheim"), 49.49, 8.47},
                                                      {QStringLiteral("Heidelberg"), 49.41, 8.71},
                                                      {QStringLiteral("Ulm"), 48.40, 9.99},
                                                      {QStringLiteral("Heilbronn"), 49.14, 9.22}})},
        {QStringLiteral("Bayern"), cities({{QStringLiteral("München"), 48.14, 11.58},
                                           {QStringLiteral("Nürnberg"), 49.45, 11.08},
                                           {QStringLiteral("Oberstdorf"), 47.41, 10.28},
                                           {QStringLiteral("Augsburg"), 48.37, 10.90},
                                           {QStringLiteral("Würzburg"), 49.79, 9.93},
                                           {QStringLiteral("Regensburg"), 49.02, 12.10},
                                           {QStringLiteral("Ingolstadt"), 48.76, 11.42},
                                           {QStringLiteral("Bayreuth"), 49.95, 11.58},
                                           {QStringLiteral("Bamberg"), 49.89, 10.89},
                                           {QStringLiteral("Passau"), 48.57, 13.46}})},
    };
    return table;
}

// The reference does not depend on stateName, so a temporary may be passed and the result kept. A
// caller that hands the list to fetchCities gives it a copy, because that call takes its vector by
// value.
const std::vector<StateCity> &citiesOf(const QString &stateName) {
    // Gives the reference something lasting to name when the state is unknown; a local or
    // temporary empty vector would be gone on return. Each unknown name gets this same object, so
    // callers test empty().
    static const std::vector<StateCity> none;
    const auto &table = stateCities();
    // find leaves the table as it is and does not throw for an unknown name, as at() would. The
    // match is exact: "Bayern" gives ten cities starting with München, while "bayern" gives none.
    const auto it = table.find(stateName);
    // Both branches name an existing const vector, so the expression is itself a reference to one
    // of them. If either were a temporary, the result would be a copy that dies at the return.
    return it == table.end() ? none : it->second;
}

}  // namespace tamsel
