// The feedback service on loopback for the window tests: accepts every request with
// {"ok":true} and writes each request's body, one per line, to BODIES_FILE. Prints its base
// address, then serves until it is killed.
// usage: feedback_server BODIES_FILE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "web/http_server.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: feedback_server BODIES_FILE\n");
        return 2;
    }
    zarv::test::HttpServer server("{\"ok\":true}");
    std::printf("%s\n", server.base_url().c_str());
    std::fflush(stdout);
    size_t written = 0;
    while (true) {
        const auto requests = server.requests();
        if (requests.size() > written) {
            std::ofstream out(argv[1], std::ios::binary | std::ios::app);
            for (; written < requests.size(); ++written) {
                out << requests[written].method << " " << requests[written].target << " "
                    << requests[written].body << "\n";
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
