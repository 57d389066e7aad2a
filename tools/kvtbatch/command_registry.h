#pragma once
// Each subcommand file defines one static KvtbatchCommand; main() adds them all to the
// command line in name order. A command's run function returns the process exit code.

#include <CLI/CLI.hpp>

#include <functional>
#include <map>
#include <string>

struct KvtbatchCommand {
    // Declares the subcommand's options on `sub` and returns the function that runs it.
    using Setup = std::function<std::function<int()>(CLI::App& sub)>;

    KvtbatchCommand(const std::string& name, const std::string& description, Setup setup) {
        registry()[name] = {description, std::move(setup)};
    }

    struct Entry {
        std::string description;
        Setup setup;
    };
    static std::map<std::string, Entry>& registry() {
        static std::map<std::string, Entry> commands;
        return commands;
    }
};
