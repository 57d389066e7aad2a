#pragma once
// What `kvtbatch horizontal`, `kvtbatch info` and `kvtbatch values` share for horizontal
// data (JHD) files: the document as JSON and the value lists of a JHD file.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

class CHorzDoc;

namespace kvtbatch_horz {

using Json = nlohmann::ordered_json;

// True when the file's first string is "JHD 0.0.0.1".
bool IsJhdFile(const std::string& path);

// Every field of the document under its name (the sources' prepared data left out), and
// the rows of both value lists under "values".
Json DocumentJson(const CHorzDoc& doc);

// `kvtbatch info` of a JHD file image; false and `error` when it cannot be read.
bool InfoJson(std::vector<uint8_t> bytes, const std::string& file, Json& out, std::string& error);

// `kvtbatch values` of a JHD file: the rows as JSON, or with `csv` the CSV export.
int RunValues(const std::string& file, const std::string& mode, const std::string& csv);

} // namespace kvtbatch_horz
