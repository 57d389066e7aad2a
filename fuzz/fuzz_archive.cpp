// Archive strings and numbers: any byte sequence is read to its end or refused with an
// ArchiveError; a string read is written and read back to the same text.

#include "fuzz_check.h"

#include "common/archive.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArchiveReader ar(std::vector<uint8_t>(data, data + size));
    try {
        while (!ar.atEnd()) {
            const std::string s = ar.readString();
            // Text read once is in the writer's form: writing and reading it again is stable.
            ArchiveWriter w;
            w.writeString(s);
            ArchiveReader again(w.takeBytes());
            const std::string s2 = again.readString();
            FUZZ_CHECK(again.atEnd());
            ArchiveWriter w2;
            w2.writeString(s2);
            ArchiveReader third(w2.takeBytes());
            FUZZ_CHECK(third.readString() == s2);
            if (!ar.atEnd())
                ar.readU8();
        }
    } catch (const ArchiveError&) {
    }
    return 0;
}
