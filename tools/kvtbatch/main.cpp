// kvtbatch: reads, analyses and tracks the suite's files without windows.

#include "command_registry.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"kvtbatch: jaw-movement analysis without windows"};
    app.require_subcommand(1);
    std::map<std::string, std::function<int()>> runners;
    // Each entry gets its subcommand before parsing and returns the function that does the work,
    // so nothing runs until the whole command line has been accepted.
    for (auto& [name, entry] : KvtbatchCommand::registry()) {
        CLI::App* sub = app.add_subcommand(name, entry.description);
        runners[name] = entry.setup(*sub);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // "-face.mp4" reads as an option; say how to name such a file.
        std::error_code ec;
        // The error code overload keeps a name that cannot be examined from throwing here, and the
        // parse error itself is still reported below.
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] == '-' && argv[i][1] != '-' &&
                std::filesystem::is_regular_file(argv[i], ec))
                std::cerr << "kvtbatch: " << argv[i]
                          << " is a file: a file name starting with '-' goes after \"--\"\n";
        // CLI11 reports --help through the same exception; exit() prints the help or the error and
        // gives the matching exit code.
        return app.exit(e);
    }
    for (auto& [name, run] : runners) {
        if (app.got_subcommand(name)) {
            try {
                return run();
            } catch (const std::exception& e) {
                std::cerr << "kvtbatch " << name << ": " << e.what() << "\n";
                return 1;
            }
        }
    }
    return 1;
}
