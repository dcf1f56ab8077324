/*
 * Takes a secret from an environment variable or else from /dev/tty, so that redirected standard
 * input or output does not get in the way.
 */
#include "cli/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/descriptor.h"
#include "vek/error/check.h"
#include "vek/scope_exit.h"

namespace wirehub::cli {

vek::CompactString ReadPassword(const char* variable, std::string_view prompt) {
    // A variable set to an empty string counts as an answer, and nothing is asked.
    if (const char* value = std::getenv(variable))
        return value;

    const platform::Descriptor terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC));
    termios original{};
    VEK_CHECK(terminal && ::tcgetattr(terminal.Get(), &original) == 0, "No terminal to ask for a password; set ",
              variable);

    // Signals are off too, so that an interrupt cannot leave the terminal without echo: it ends the line instead.
    termios silent = original;
    silent.c_lflag = (silent.c_lflag & ~(ECHO | ISIG)) | ECHONL;
    // A line-wise read returns only at a line's end; as an extra end, the interrupt character
    // reaches the loop below at once.
    silent.c_cc[VEOL] = original.c_cc[VINTR];
    ::tcsetattr(terminal.Get(), TCSAFLUSH, &silent);
    // Declared after the descriptor, so it runs before that closes, on a throw as well as on a
    // return.
    const vek::ScopeExit restore([&] { ::tcsetattr(terminal.Get(), TCSANOW, &original); });
    ::dprintf(terminal.Get(), "%.*s: ", static_cast<int>(prompt.size()), prompt.data());

    vek::CompactString password;
    for (char c = 0;; password += c) {
        // End of file, where read gives 0, cancels too.
        VEK_REQUIRE(::read(terminal.Get(), &c, 1) == 1 && c != static_cast<char>(original.c_cc[VINTR]),
                    vek::kOperationCancelled);
        if (c == '\n')
            return password;
    }
}

}  // namespace wirehub::cli
