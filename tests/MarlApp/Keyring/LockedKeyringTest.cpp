// A locked keyring opens through the desktop's own unlock prompt: libsecret asks gnome-keyring,
// gnome-keyring asks its prompter (gcr-prompter, started by the bus on this test's X display),
// and the person answers it. The test plays the person with XTest: it dismisses the prompt once,
// which leaves the keyring locked, then types the password, after which the secret is stored.
#include "KeyringProcesses.h"

#include "Environment/KeychainStore.h"
#include "Secrets/LibsecretStore.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <future>

namespace marl {
namespace {

const QByteArray password = "keyringpassword";
const QString service = QStringLiteral("com.marlworks.marl.mac.session");
const QString account = QStringLiteral("development");

// The person at the X display.
class Person {
public:
    Person() : m_display(XOpenDisplay(nullptr))
    {
        // The prompter's windows come and go while they are looked at; a window gone between the
        // listing and the question is no error here (Xlib's default handler would end the test).
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~Person()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ready() const { return m_display; }

    // Waits for a window to be shown on the screen (the prompt is the only one) and gives it the keyboard.
    bool waitForPrompt(int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (const Window w = shownWindow()) {
                XSetInputFocus(m_display, w, RevertToParent, CurrentTime);
                XSync(m_display, False);
                QThread::msleep(300); // the dialog draws and takes its grab after it is mapped
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    bool promptGone() { return !shownWindow(); }

    void press(const char *keysym)
    {
        const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(keysym));
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XSync(m_display, False);
    }
    void type(const QByteArray &text)
    {
        for (const char c : text) {
            const char keysym[2] = {c, 0};
            press(keysym);
        }
    }

private:
    Window shownWindow()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable
                && attributes.width > 50 && attributes.height > 50)
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }

    Display *m_display;
};

bool waitFor(std::future<int> &write, int ms = 20000)
{
    return write.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

TEST(LockedKeyring, TheDesktopsUnlockPromptOpensIt)
{
    Person person;
    ASSERT_TRUE(person.ready()) << "no X display";
    test::PrivateBus bus({QStringLiteral("org.gnome.keyring.SystemPrompter")}); // starts on demand, on this display
    ASSERT_TRUE(bus.started());
    bus.useInThisProcess();
    test::GnomeKeyring keyring(bus, qEnvironmentVariable("HOME"), password);
    ASSERT_TRUE(keyring.started());
    ASSERT_TRUE(bus.lock(QStringLiteral("/org/freedesktop/secrets/collection/login")));

    LibsecretStore store;
    const auto write = [&store] { return store.write(service, account, QByteArray("session")); };

    // Dismissed: the keyring stays locked and the sentence says to unlock it.
    std::future<int> dismissed = std::async(std::launch::async, write);
    ASSERT_TRUE(person.waitForPrompt()) << "no unlock prompt was shown";
    person.press("Escape");
    ASSERT_TRUE(waitFor(dismissed));
    const int status = dismissed.get();
    EXPECT_EQ(status, secret_status::locked);
    EXPECT_EQ(KeychainStore::failureMessage(status),
              QStringLiteral("Marl could not save your sign-in to the keyring (-25308). Unlock your keyring when your desktop "
                             "asks, then try again."));

    // Answered: the keyring opens and the secret is kept.
    std::future<int> answered = std::async(std::launch::async, write);
    ASSERT_TRUE(person.waitForPrompt()) << "no unlock prompt was shown";
    person.type(password);
    person.press("Return");
    ASSERT_TRUE(waitFor(answered));
    EXPECT_EQ(answered.get(), secret_status::success);
    EXPECT_EQ(store.read(service, account), QByteArray("session"));
}

} // namespace
} // namespace marl
