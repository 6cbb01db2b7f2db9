// The card server gives up what it no longer needs once it holds the
// card's ports (ioperm stays with the process): root, when it was started
// as root, for a user of no privilege, and every capability.
#pragma once

#include <string>

namespace cardserver {

// Becomes `userName` (when started as root; empty: the user sudo ran it
// for, else "nobody"), then drops every capability (effective, permitted,
// inheritable, ambient) and forbids gaining any back. Empty on success,
// else why not.
std::string dropPrivileges(const std::string& userName);

// The process's effective capabilities, the bits of /proc/self/status's
// CapEff (asked of the kernel: a server in a root without /proc has them
// too); -1 where the kernel does not tell.
long long effectiveCapabilities();

}  // namespace cardserver
