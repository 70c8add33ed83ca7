// The few calls that differ between Windows and POSIX systems, so that the rest of the core and the
// application's entry never include a system header of one platform.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::platform {

// The path as the standard library's file functions take it: wide on Windows, the file name
// encoding elsewhere, so that Japanese folder names survive on both.
std::filesystem::path fs_path(const QString &path);

// Whether anything (a link included) exists at path; a link is not followed.
bool exists_no_follow(const QString &path);

// Whether path is a folder itself, not a link to one.
bool is_real_dir(const QString &path);

// Renames from to to, replacing a file there, as one step on the same file system. On failure the
// system's reason goes to *error when given.
bool rename_replacing(const QString &from, const QString &to, QString *error = nullptr);

// Whether the process runs with administrator rights (root on POSIX); never on Windows, where the
// browser engine's sandbox does not mind.
bool running_as_root();

// Starts program again with arguments (arguments[0] being the program's own name, as main got it).
// POSIX replaces the process image, so the process keeps its id; Windows starts a detached process.
// Returns only when that failed, with the reason in *error; on Windows it returns true once the
// new process runs, and the caller then exits.
bool restart_program(const QString &program, const std::vector<std::string> &arguments, QString *error);

} // namespace orvane::platform
