// Stands in for the browser that xdg-open starts and that may outlive the program: writes down
// its process id and every descriptor it inherited (as /proc/self/fd lists them) in the file
// named by VARNATEL_BROWSER_RECORD, then lingers until it is killed. Installed as `xdg-open`
// first on the program's PATH (see UserHome::AddLingeringBrowser).

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <string>
#include <unistd.h>

int main()
{
    const char *record = std::getenv("VARNATEL_BROWSER_RECORD");
    DIR *descriptors = opendir("/proc/self/fd");
    if (!record || !descriptors) {
        return 1;
    }
    std::string text = std::to_string(getpid()) + '\n';
    while (const dirent *entry = readdir(descriptors)) {
        const std::string number = entry->d_name;
        if (number.front() == '.' || std::atoi(number.c_str()) == dirfd(descriptors)) {
            continue;
        }
        char target[PATH_MAX] = {};
        const ssize_t length =
            readlink(("/proc/self/fd/" + number).c_str(), target, sizeof target - 1);
        text += number + " -> " + std::string(target, length > 0 ? std::size_t(length) : 0) + '\n';
    }
    closedir(descriptors);

    // The record appears complete, through a rename.
    const std::string part = std::string(record) + ".part";
    std::FILE *file = std::fopen(part.c_str(), "we");
    if (!file || std::fputs(text.c_str(), file) < 0 || std::fclose(file) != 0 ||
        std::rename(part.c_str(), record) != 0) {
        return 1;
    }
    for (;;) {
        pause();
    }
}
