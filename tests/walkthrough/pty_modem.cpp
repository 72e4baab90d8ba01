// A modem for the walk-throughs: opens a pseudo-terminal pair, writes the
// device of its program side to the file named first, and appends every
// byte the program sends to the file named second until it is stopped.
//
//   pty_modem DEVICE_FILE RECEIVED_FILE

#include <cstdio>
#include <string>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 1;
    const int received = open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (received < 0)
        return 1;
    // The name appears whole or not at all.
    const std::string temporary = std::string(argv[1]) + ".tmp";
    FILE *device = std::fopen(temporary.c_str(), "w");
    if (!device)
        return 1;
    std::fprintf(device, "%s\n", name);
    std::fclose(device);
    std::rename(temporary.c_str(), argv[1]);
    // The slave stays open here too, so the pair lives between the program's opens.
    char buffer[256];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            if (write(received, buffer, size_t(n)) != n)
                return 1;
        } else if (n < 0) {
            usleep(20000);
        }
    }
}
