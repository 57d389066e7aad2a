#include "common/archive.h"
#include "common/codepage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> bytesOf(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST(Archive, NumbersAreLittleEndianAndRoundTrip) {
    ArchiveWriter w;
    w.writeU8(0xAB);
    w.writeI16(-2);
    w.writeI32(0x01020304);
    w.writeDouble(1.5);
    w.writePoint({-1, 7});
    w.writeRect({1, 2, 3, 4});
    const auto& b = w.bytes();
    ASSERT_EQ(b.size(), 1u + 2 + 4 + 8 + 8 + 16);
    EXPECT_EQ(b[1], 0xFE);
    EXPECT_EQ(b[2], 0xFF);
    EXPECT_EQ(b[3], 0x04);
    EXPECT_EQ(b[6], 0x01);
    // 1.5 = 0x3FF8000000000000
    EXPECT_EQ(b[13], 0xF8);
    EXPECT_EQ(b[14], 0x3F);

    ArchiveReader r(b);
    EXPECT_EQ(r.readU8(), 0xAB);
    EXPECT_EQ(r.readI16(), -2);
    EXPECT_EQ(r.readI32(), 0x01020304);
    EXPECT_EQ(r.readDouble(), 1.5);
    EXPECT_EQ(r.readPoint(), PointI(-1, 7));
    EXPECT_EQ(r.readRect(), RectI(1, 2, 3, 4));
    EXPECT_TRUE(r.atEnd());
    EXPECT_THROW(r.readU8(), ArchiveEndOfFile);
}

// Length prefix forms at each boundary: (length, expected prefix bytes).
TEST(Archive, StringLengthFormsRoundTrip) {
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    };
    const Case cases[] = {
        {0, bytesOf({0x00})},
        {254, bytesOf({0xFE})},
        {255, bytesOf({0xFF, 0xFF, 0x00})},
        {65533, bytesOf({0xFF, 0xFD, 0xFF})},
        {65534, bytesOf({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {65535, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, bytesOf({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        for (size_t i = 0; i < c.length; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        ArchiveWriter w;
        w.writeString(text);
        const auto& b = w.bytes();
        ASSERT_EQ(b.size(), c.prefix.size() + c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin()));
        ArchiveReader r(b);
        EXPECT_EQ(r.readString(), text);
        EXPECT_TRUE(r.atEnd());
    }
}

TEST(Archive, JapaneseTextIsCodePage932OnDisk) {
    ArchiveWriter w;
    w.writeString("前頭面");
    EXPECT_EQ(w.bytes(), bytesOf({6, 0x91, 0x4F, 0x93, 0xAA, 0x96, 0xCA}));
    // Half-width katakana are single bytes in the code page.
    ArchiveWriter k;
    k.writeString("ﾌｧｲﾙ");
    EXPECT_EQ(k.bytes(), bytesOf({4, 0xCC, 0xA7, 0xB2, 0xD9}));
    ArchiveReader r(w.bytes());
    EXPECT_EQ(r.readString(), "前頭面");
}

TEST(Archive, WideFormIsReadAndConverted) {
    // 0xFF, 0xFFFE marker, then the length in 16-bit characters, then UTF-16LE.
    ArchiveReader r(bytesOf({0xFF, 0xFE, 0xFF, 3, 0x4D, 0x52, 0x2D, 0x98, 0x62, 0x97, 0x01}));
    EXPECT_EQ(r.readString(), "前頭面");
    EXPECT_EQ(r.readU8(), 0x01);

    // A long wide string uses the 16-bit length after the marker.
    std::vector<uint8_t> longWide = bytesOf({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01});
    for (int i = 0; i < 300; ++i) {
        longWide.push_back('x');
        longWide.push_back(0);
    }
    ArchiveReader r2(longWide);
    EXPECT_EQ(r2.readString(), std::string(300, 'x'));
}

TEST(Archive, ShortReadsRaiseEndOfFile) {
    EXPECT_THROW(ArchiveReader(bytesOf({1, 2, 3})).readI32(), ArchiveEndOfFile);
    EXPECT_THROW(ArchiveReader(bytesOf({5, 'a', 'b'})).readString(), ArchiveEndOfFile);
    EXPECT_THROW(ArchiveReader(bytesOf({0xFF, 0x10})).readString(), ArchiveEndOfFile);
    EXPECT_THROW(ArchiveReader(bytesOf({0xFF, 0xFE, 0xFF, 4, 'a', 0})).readString(),
                 ArchiveEndOfFile);
    EXPECT_THROW(ArchiveReader(bytesOf({})).readDouble(), ArchiveEndOfFile);
}

TEST(Archive, RepeatedWideMarkerIsAnError) {
    // Marker after marker would otherwise be read as a length again and again.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF});
    EXPECT_THROW(ArchiveReader(bytes).readString(), ArchiveError);
    EXPECT_THROW(
        ArchiveReader(bytesOf({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 1, 'a', 0})).readString(),
        ArchiveError);
}

TEST(Codepage, UnconvertibleAndInvalidTextIsReplaced) {
    EXPECT_EQ(utf8ToCp932("a😀b"), "a?b");
    EXPECT_EQ(cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");
    EXPECT_EQ(cp932ToUtf8(utf8ToCp932("下顎１平均")), "下顎１平均");
}

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("velvix_atomic_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "a.bin";
    std::vector<uint8_t> first = bytesOf({1, 2, 3});
    std::vector<uint8_t> second = bytesOf({9});
    ASSERT_TRUE(writeFileAtomically(file, first));
    ASSERT_TRUE(writeFileAtomically(file, second));
    EXPECT_EQ(fs::file_size(file), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A folder that does not exist: failure reported, nothing created.
    std::string error;
    EXPECT_FALSE(writeFileAtomically(dir / "missing" / "b.bin", first, &error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(dir);
}

// What a killed writer leaves behind is removed by the next write of that file; a live
// writer's temporary, other files' temporaries and files of other names stay.
TEST(AtomicFile, NextWriteRemovesOnlyStaleTemporariesOfThatFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velvix_stale_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    char hostBuf[256] = {};
    ASSERT_EQ(gethostname(hostBuf, sizeof hostBuf - 1), 0);
    std::string host = hostBuf;
    for (char& c : host)
        if (c == '/' || c == '-')
            c = '_';
    // The pid of a process that has ended (and been reaped).
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string live = std::to_string(getpid());
    const std::string gone = std::to_string(dead);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);

    struct Case {
        std::string name;
        bool aged;
        bool removed;
    };
    const Case cases[] = {
        {"a.kvt.velvix-tmp-" + host + "-" + gone + "-Xy12ab", false, true},  // writer gone
        {"a.kvt.velvix-tmp-" + host + "-" + live + "-Xy12ab", false, false}, // writer alive
        {"a.kvt.velvix-tmp-" + host + "-" + live + "-Qq34cd", true, true},   // alive but aged
        {"a.kvt.velvix-tmp-otherhost-" + gone + "-Xy12ab", false, false},    // pid elsewhere
        {"a.kvt.velvix-tmp-otherhost-" + gone + "-Zz56ef", true, true},
        {"a.kvt.tmp-Ab12Cd", false, false}, // earlier versions' pattern: only when aged
        {"a.kvt.tmp-Ef34Gh", true, true},
        {"a.kvt.tmp-notes.txt", true, false}, // not a temporary of ours
        {"b.kvt.velvix-tmp-" + host + "-" + gone + "-Xy12ab", false, false}, // another file
        {"a.kvc", true, false},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / c.name) << "partial";
        if (c.aged)
            fs::last_write_time(dir / c.name, old);
    }
    ASSERT_TRUE(writeFileAtomically(dir / "a.kvt", bytesOf({1, 2})));
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_EQ(fs::file_size(dir / "a.kvt"), 2u);
    fs::remove_all(dir);
}

// An output that is a symbolic link is written through to its target (the link stays a
// link); an output that is a FIFO, a device or a folder is refused and left as it was.
TEST(AtomicFile, SymbolicLinksAreFollowedAndSpecialFilesNeverReplaced) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velvix_nodes_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "target.csv") << "old";
    fs::create_symlink("sub/target.csv", dir / "link.csv");
    fs::create_symlink("link.csv", dir / "chain.csv");
    fs::create_symlink("sub/new.csv", dir / "dangling.csv");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "to_device");
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");

    struct Case {
        fs::path output;
        fs::path writtenFile; // empty: refused
    };
    const Case cases[] = {
        {dir / "link.csv", dir / "sub" / "target.csv"},
        {dir / "chain.csv", dir / "sub" / "target.csv"},
        {dir / "dangling.csv", dir / "sub" / "new.csv"},
        {dir / "fifo", {}},
        {dir / "to_device", {}},
        {dir / "sub", {}},
        {dir / "loop_a", {}},
    };
    const std::vector<uint8_t> bytes = bytesOf({7, 7, 7, 7, 7});
    for (const Case& c : cases) {
        const fs::file_type before = fs::symlink_status(c.output).type();
        std::string error;
        const bool written = writeFileAtomically(c.output, bytes, &error);
        EXPECT_EQ(written, !c.writtenFile.empty()) << c.output << ": " << error;
        EXPECT_EQ(fs::symlink_status(c.output).type(), before) << c.output;
        if (written) {
            EXPECT_EQ(fs::file_size(c.writtenFile), bytes.size()) << c.output;
        } else {
            EXPECT_NE(error.find(c.output.filename().string()), std::string::npos) << error;
        }
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Nothing but the files above: no temporary left anywhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 2);
    fs::remove_all(dir);
}

// Only regular files are read: a device or a FIFO is refused at once, not read without end
// or waited on; a file larger than the limit is refused unread.
TEST(ArchiveFile, OnlyRegularFilesOfPossibleSizeAreRead) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velvix_read_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const fs::path& p : {fs::path("/dev/zero"), dir / "fifo", dir}) {
        try {
            ArchiveReader::fromFile(p);
            ADD_FAILURE() << p << " was read";
        } catch (const ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos)
                << e.what();
        }
    }
    std::ofstream(dir / "big.bin") << std::string(100, 'x');
    EXPECT_THROW(readFileBytes(dir / "big.bin", 99), ArchiveError);
    EXPECT_EQ(readFileBytes(dir / "big.bin", 100).size(), 100u);
    fs::remove_all(dir);
}

} // namespace
