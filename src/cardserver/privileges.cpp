/*
 * Gives up the rights the server process started with. dropPrivileges() is the entry: a process
 * with a real or effective user of root first becomes an ordinary user, then capabilities are
 * cleared in either case, and the result is read back from the kernel. An empty string means
 * success; otherwise the text says which step failed, and steps already made are not undone. On
 * Windows nothing is dropped and the capability query gives -1.
 */
#include "cardserver/privileges.h"

#ifdef _WIN32

// Windows gives no program of a user port access it could give up: there is
// nothing to drop.
namespace cardserver {
std::string dropPrivileges(const std::string&) { return {}; }
long long effectiveCapabilities() { return -1; }
}  // namespace cardserver

#else

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace cardserver {

namespace {

struct Identity {
    uid_t uid;
    gid_t gid;
};

// `name`'s entry, through the C library's name service or else read from
// /etc/passwd itself: a static build of the server cannot load the name
// service's modules of the C library it runs beside, if there is one.
bool findUser(const std::string& name, passwd& entry, char* buffer, std::size_t size, passwd*& found) {
    // On success `found` points at `entry`, whose strings lie in `buffer`, so both must outlive
    // its use. getpwnam_r also returns 0 for an unknown name, hence the test of `found`.
    if (getpwnam_r(name.c_str(), &entry, buffer, size, &found) == 0 && found != nullptr) return true;
    found = nullptr;
    std::FILE* users = std::fopen("/etc/passwd", "re");
    if (users == nullptr) return false;
    passwd* read = nullptr;
    while (fgetpwent_r(users, &entry, buffer, size, &read) == 0) {
        if (name == read->pw_name) {
            found = read;
            break;
        }
    }
    std::fclose(users);
    return found != nullptr;
}

// The user a root server becomes; false with `why` when there is none.
bool identityFor(const std::string& userName, Identity& who, std::string& why) {
    std::string name = userName;
    if (name.empty()) {
        const char* sudoUid = std::getenv("SUDO_UID");
        const char* sudoGid = std::getenv("SUDO_GID");
        // With no user named, the one who called sudo is preferred; a missing, empty, non-numeric
        // or zero SUDO_UID leads on to "nobody".
        if (sudoUid != nullptr && sudoGid != nullptr && *sudoUid != '\0' && *sudoGid != '\0') {
            char* end = nullptr;
            const unsigned long uid = std::strtoul(sudoUid, &end, 10);
            const unsigned long gid = std::strtoul(sudoGid, nullptr, 10);
            if (*end == '\0' && uid != 0) {
                who = {static_cast<uid_t>(uid), static_cast<gid_t>(gid)};
                return true;
            }
        }
        name = "nobody";
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[2048];
    if (!findUser(name, entry, buffer, sizeof buffer, found)) {
        why = "no user " + name + " to run as";
        return false;
    }
    // Tested by number, since an account under another name can also have uid 0.
    if (found->pw_uid == 0) {
        why = "the user " + name + " is root";
        return false;
    }
    who = {found->pw_uid, found->pw_gid};
    return true;
}

std::string becomeUser(const std::string& userName) {
    Identity who{};
    std::string why;
    if (!identityFor(userName, who, why)) return why;
    // The order matters: groups must be changed while still root, because after setresuid the
    // process may no longer do so. Setting real, effective and saved ids together leaves no old id
    // to switch back to.
    if (setgroups(1, &who.gid) != 0 || setresgid(who.gid, who.gid, who.gid) != 0 ||
        setresuid(who.uid, who.uid, who.uid) != 0) {
        return std::string("cannot give up root: ") + std::strerror(errno);
    }
    // Here success is the failure: it would mean root can be regained.
    if (setuid(0) == 0) return "root could be had back after giving it up";
    return {};
}

std::string dropCapabilities() {
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 spreads the sets over two 32-bit words; zeroed, they clear the effective,
    // permitted and inheritable sets.
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capset, &header, none) != 0) {
        return std::string("cannot drop its capabilities: ") + std::strerror(errno);
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return std::string("cannot forbid new privileges: ") + std::strerror(errno);
    }
    return {};
}

}  // namespace

std::string dropPrivileges(const std::string& userName) {
    if (geteuid() == 0 || getuid() == 0) {
        if (std::string why = becomeUser(userName); !why.empty()) return why;
    }
    if (std::string why = dropCapabilities(); !why.empty()) return why;
    // A failed query gives -1, which also counts as not dropped.
    if (effectiveCapabilities() != 0) return "capabilities are still held after dropping them";
    return {};
}

long long effectiveCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, held) != 0) return -1;
    // The second word holds capabilities 32 and up and is widened before the shift: a 1 there
    // gives 4294967296.
    return static_cast<long long>(held[0].effective) | static_cast<long long>(held[1].effective) << 32;
}

}  // namespace cardserver

#endif
