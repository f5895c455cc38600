#include "cli/PasswordSource.h"
#include "base/Secret.h"

#include <QByteArray>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace PasswordSource {

namespace {

// The terminal's settings while echo is off, to put back even when Ctrl-C ends the program.
int g_tty = -1;
termios g_saved;

void restoreAndDie(int sig)
{
    if (g_tty >= 0)
        ::tcsetattr(g_tty, TCSANOW, &g_saved);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class EchoOff {
public:
    explicit EchoOff(int fd) : m_fd(fd)
    {
        if (::tcgetattr(fd, &g_saved) != 0)
            return;
        termios quiet = g_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        g_tty = fd;
        m_oldInt = std::signal(SIGINT, restoreAndDie);
        m_oldTerm = std::signal(SIGTERM, restoreAndDie);
        m_on = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_on)
            ::tcsetattr(m_fd, TCSAFLUSH, &g_saved);
        if (g_tty >= 0) {
            std::signal(SIGINT, m_oldInt);
            std::signal(SIGTERM, m_oldTerm);
        }
        g_tty = -1;
    }

private:
    int m_fd;
    bool m_on = false;
    void (*m_oldInt)(int) = SIG_DFL;
    void (*m_oldTerm)(int) = SIG_DFL;
};

bool readLine(int fd, QByteArray* line)
{
    char c;
    ssize_t n;
    while ((n = ::read(fd, &c, 1)) == 1 && c != '\n')
        line->append(c);
    if (line->endsWith('\r'))
        line->chop(1);
    return n >= 0;
}

} // namespace

bool read(int fd, const QString& prompt, QString* password)
{
    QByteArray line;
    bool ok;
    if (fd >= 0) {
        ok = readLine(fd, &line);
    } else {
        const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (tty < 0)
            return false;
        const QByteArray p = prompt.toUtf8();
        (void)!::write(tty, p.constData(), size_t(p.size()));
        {
            EchoOff quiet(tty);
            ok = readLine(tty, &line);
        }
        (void)!::write(tty, "\n", 1);
        ::close(tty);
    }
    *password = QString::fromUtf8(line);
    Secret::wipe(line);
    return ok;
}

} // namespace PasswordSource
