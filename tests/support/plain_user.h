// Running a program as a plain user, as a reader of a system-wide guide is: when the tests run as
// root, through setpriv as "nobody" (root would read and write anything, whatever the modes);
// otherwise as the user running them. Also scratch folders that such a user can reach.
// The caller removes the folders it asked for (RemoveTree).
#pragma once
#include <string>
#include <vector>

struct PlainUser {
  bool ViaSetpriv = false;  // the tests run as root: the program runs as nobody
  int Uid = -1, Gid = -1;   // whom the program runs as
};
PlainUser ThePlainUser();

// The command line that runs `command` as the plain user: program first, then its arguments.
std::vector<std::string> AsPlainUser(const std::vector<std::string>& command);
// Gives path (not what is under it) to the plain user; nothing when that is the caller. False
// when it could not.
bool GiveToPlainUser(const std::string& path);
// A new folder /tmp/<prefix>XXXXXX that everyone may enter and read (mode 755), owned by the
// caller; empty on failure. Keep the prefix short: the paths show in boxes of 67 columns.
std::string PublicTempFolder(const std::string& prefix);
// Makes the modes of everything under path writable again and removes it.
void RemoveTree(const std::string& path);
