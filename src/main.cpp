// The launcher: `zelk --version` is answered here, without loading Qt; every
// other command loads the library that holds it (see src/CMakeLists.txt).
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool isVersion(const char* arg) { return std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0; }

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
    // Found through the program's run path: beside it when built, in its private folder when installed.
    void* library = dlopen(window ? "libzelk-window.so" : "libzelk.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "zelk: cannot load the program: %s\n", dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, window ? "zelk_window_main" : "zelk_main"));
    if (!entry) {
        std::fprintf(stderr, "zelk: the program library is damaged: %s\n", dlerror());
        return 1;
    }
    return entry(argc, argv);
}
