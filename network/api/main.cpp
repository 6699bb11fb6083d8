// tamsel-network: see server.h and README.md.
#include "server.h"

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <thread>

// Exit codes are 0 after help or a normal stop, 1 for a failure at run time and 2 for bad options.
int main(int argc, char **argv) {
    using namespace tamsel::network;
    const ParsedOptions parsed = parseOptions(argc, argv);
    if (parsed.help) {
        std::cout << usageText();
        return 0;
    }
    if (!parsed.error.empty()) {
        std::cerr << "tamsel-network: " << parsed.error << "\n\n" << usageText();
        return 2;
    }

    // SIGINT and SIGTERM are taken by one thread with sigwait; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Has to happen before the server exists, because new threads inherit the mask of the thread
    // that starts them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        NetworkServer server(parsed.options);
        server.bind();
        std::printf("API http://127.0.0.1:%d\nSTREAM http://127.0.0.1:%d\n", server.apiPort(), server.streamPort());
        // Piped output is buffered, so without the flush a parent process waiting for the
        // addresses would not see them yet.
        std::fflush(stdout);

        std::thread waiter([&server, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.stop();
        });
        server.run();
        waiter.join();
        std::fprintf(stderr, "tamsel-network: stopped\n");
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tamsel-network: %s\n", e.what());
        return 1;
    }
}
