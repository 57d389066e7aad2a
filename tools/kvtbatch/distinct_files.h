#pragma once
// A command must never write over one of its inputs or write two outputs to one file:
// the second write would destroy the first file's content.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kvtbatch_files {

// Whether `a` and `b` name one file: the same path once resolved, or (both existing) the
// same file through a link.
inline bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec1, ec2;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a), ec1);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b), ec2);
    if (!ec1 && !ec2 && pa == pb)
        return true;
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Throws std::runtime_error naming the two roles when an output (role, path) is the same
// file as an input or as another output. Empty paths are not given and are skipped.
inline void RequireDistinct(const std::vector<std::pair<std::string, std::string>>& inputs,
                            const std::vector<std::pair<std::string, std::string>>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const auto& [role, path] = outputs[i];
        if (path.empty())
            continue;
        for (const auto& [inRole, inPath] : inputs)
            if (!inPath.empty() && SameFile(path, inPath))
                throw std::runtime_error(role + " " + path + " is the " + inRole +
                                         ": refusing to write over an input");
        for (size_t k = 0; k < i; ++k)
            if (!outputs[k].second.empty() && SameFile(path, outputs[k].second))
                throw std::runtime_error(role + " " + path + " is also the " + outputs[k].first +
                                         ": give each output a file of its own");
    }
}

} // namespace kvtbatch_files
