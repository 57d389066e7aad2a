// Backup speed: 10,000 small files (0.5 to 4 KB) in nested folders, made in the temporary
// folder at start. Side by side in one run:
//  (a) cp -r of the tree into a new folder;
//  (b) LTAutoBK --headless backing the tree up into a new backup root (counting pass,
//      copy pass and log record);
//  (c) LTAutoBK --headless again on the backup of (b): every copy is as new as its source,
//      so nothing is written.
// (a) and (b) alternate over three rounds after one untimed cp -r; the figures are medians.
// Targets: (b) <= 1.5 x (a); (c) well under (b).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 10000;

// Runs `args` with standard output into `out` (or discarded); the exit status, -1 when it
// could not run.
int Spawn(std::vector<std::string> args, const std::string& out = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Timed(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    const Clock::time_point start = Clock::now();
    if (Spawn(args, out) != 0) {
        std::fprintf(stderr, "bench_backup: %s failed\n", args[0].c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// prefix + n (appending, which g++ 12 does not misread as an overlapping copy).
std::string Name(const char* prefix, int n, const char* suffix = "") {
    std::string s(prefix);
    s += std::to_string(n);
    s += suffix;
    return s;
}

// 10 × 10 × 5 folders of 20 files.
uint64_t MakeTree(const fs::path& root) {
    uint64_t bytes = 0;
    int n = 0;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 5; ++c) {
                const fs::path folder = root / Name("a", a) / Name("b", b) / Name("c", c);
                fs::create_directories(folder);
                for (int f = 0; f < 20; ++f, ++n) {
                    const std::size_t size = 512 + (n * 7919) % 3584;
                    std::ofstream(folder / Name("file", f, ".dat"), std::ios::binary)
                        << std::string(size, static_cast<char>('a' + n % 26));
                    bytes += size;
                }
            }
    return bytes;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main() {
    char tmpl[] = "/tmp/bench_backup-XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    const fs::path dir = tmpl;
    const fs::path src = dir / "src";
    const uint64_t bytes = MakeTree(src);
    std::printf("tree: %d files, %.1f MB, in %s\n", kFiles, bytes / 1e6, dir.c_str());

    // The backup reads its settings from VELVIX_SETTINGS_DIR/latrix.ini.
    fs::create_directories(dir / "settings");
    setenv("VELVIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);
    auto settings = [&](const fs::path& root) {
        std::ofstream(dir / "settings" / "latrix.ini")
            << "[DB_DIR]\nDATABASE=" << src.string()
            << "/\n[SUBDISK_BACKUP]\nBK_PATH=" << root.string()
            << "/\nCMN_SEDAI=1\nCMN_DATABASE=1\n";
    };

    Timed({"cp", "-r", src.string(), (dir / "warm").string()});
    std::vector<double> cp, backup;
    for (int round = 0; round < 3; ++round) {
        cp.push_back(Timed({"cp", "-r", src.string(), (dir / Name("cp", round)).string()}));
        settings(dir / Name("bk", round));
        backup.push_back(Timed({LTAUTOBK, "--headless"}, (dir / "first.json").string()));
    }
    const std::string first = Read(dir / "first.json");
    // The last backup root again: nothing to write.
    const double again = Timed({LTAUTOBK, "--headless"}, (dir / "again.json").string());
    const std::string second = Read(dir / "again.json");

    const double a = Median(cp);
    const double b = Median(backup);
    std::printf("(a) cp -r:                        %.3f s  (rounds %.3f %.3f %.3f)\n", a, cp[0],
                cp[1], cp[2]);
    std::printf("(b) LTAutoBK --headless:          %.3f s  (rounds %.3f %.3f %.3f) = %.2f x cp -r "
                "(target <= 1.5)\n",
                b, backup[0], backup[1], backup[2], b / a);
    std::printf("(c) second run, nothing to copy:  %.3f s  = %.2f x (b)\n", again, again / b);
    std::printf("first run:  %s", first.c_str());
    std::printf("second run: %s", second.c_str());

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
