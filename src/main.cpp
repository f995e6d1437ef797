// The launcher: `zelk --version` is answered here, without loading Qt; every
// other command loads the library that holds it (see src/CMakeLists.txt).
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool isVersion(const char* arg) { return std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0; }

// `name` in the folder of the running program (symbolic links resolved, as the run path's $ORIGIN is).
std::string besideProgram(const char* name) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return name;
    const std::string exe(path, std::size_t(n));
    return exe.substr(0, exe.rfind('/') + 1) + name;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && isVersion(argv[1])) {
        std::printf("zelk %s\n", ZELK_VERSION);
        // Output that never arrived is a failure that says why, as for every other command.
        errno = 0;
        if (std::fflush(stdout) == 0 && !std::ferror(stdout))
            return 0;
        std::fprintf(stderr, "zelk: cannot write standard output: %s\n", std::strerror(errno ? errno : EIO));
        return 1;
    }
    const bool window = argc >= 2 && std::strcmp(argv[1], "__main-window") == 0;
    const char* name = window ? "libzelk-window.so" : "libzelk.so";
    // Found through the program's run path: beside it when built, in its private folder when installed.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const std::string runPathError = dlerror();
        // A dlopen wrapped by another library (the sanitizers' is one) searches that library's run
        // path instead of ours; beside the program is where a built tree keeps it.
        library = dlopen(besideProgram(name).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "zelk: cannot load the program: %s\n", runPathError.c_str());
            return 1;
        }
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, window ? "zelk_window_main" : "zelk_main"));
    if (!entry) {
        std::fprintf(stderr, "zelk: the program library is damaged: %s\n", dlerror());
        return 1;
    }
    return entry(argc, argv);
}
