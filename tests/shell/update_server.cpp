// The update service on loopback for the window tests: a manifest offering VERSION with the
// package PACKAGE_FILE, which goes out slowly enough for its progress to be watched. DIGEST is
// "right" for the package's own SHA-256, anything else is put in the manifest as it stands.
// With GATE_FILE, the manifest goes out only once that file exists (or after 18 s), so that the
// test decides when the check ends. Prints the manifest's address, then serves until it is killed.
// With UPDATE_SERVER_SIZE set, the manifest names that size instead of the package's; with
// UPDATE_SERVER_ENDLESS set, the package goes out without a length and without end.
// usage: update_server VERSION PACKAGE_FILE DIGEST [GATE_FILE]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "sha256/sha256.h"
#include "web/http_server.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: update_server VERSION PACKAGE_FILE DIGEST [GATE_FILE]\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    const std::string package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string digest = std::string(argv[3]) == "right" ? zarv::sha256_hex(package) : argv[3];

    zarv::test::HttpServer package_server(package);
    const char* size = std::getenv("UPDATE_SERVER_SIZE");
    if (std::getenv("UPDATE_SERVER_ENDLESS") != nullptr) {
        package_server.endless();
        package_server.pace(65536, std::chrono::milliseconds(5));
    } else {
        // About eight seconds for 400 KB.
        package_server.pace(5000, std::chrono::milliseconds(100));
    }
    const std::string manifest = std::string("{\"version\":\"") + argv[1] + "\",\"url\":\"" + package_server.base_url() +
                                 "/pkg.zip\",\"sha256\":\"" + digest + "\",\"size\":\"" +
                                 (size != nullptr ? std::string(size) : std::to_string(package.size())) + "\"}";
    zarv::test::HttpServer manifest_server(manifest);
    // The manifest takes about six seconds, so that the check's result, and the notice of a few
    // seconds it brings, comes after the test has found the window on a loaded machine.
    if (argc == 5) {
        // Held, the manifest then goes out at once: the program's fetch gives up after 20 s.
        const std::string gate = argv[4];
        manifest_server.hold([gate] { return access(gate.c_str(), F_OK) == 0; }, std::chrono::seconds(18));
    } else {
        manifest_server.pace(16, std::chrono::milliseconds(500));
    }
    std::printf("%s/m.json\n", manifest_server.base_url().c_str());
    std::fflush(stdout);
    while (true) pause();
}
