// The users who may call the services: one "NAME:LEVEL:PASSWORD" line each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace onvif {

/// What a user may do, from the least to the most.
enum class UserLevel { user, operator_, administrator };

struct User {
	std::string name;
	UserLevel level = UserLevel::user;
	std::string password;
};

using UserList = std::vector<User>;

/// Reads the lines of a users file: NAME:LEVEL:PASSWORD with LEVEL one of
/// Administrator, Operator, User; the password is the rest of the line. A UTF-8
/// byte-order mark at the start, empty lines and lines starting with '#' are
/// skipped. False with \a error naming the
/// line for a malformed line, an empty name or password, a name given twice or a
/// text without users.
bool parseUsers(std::string_view text, UserList &out, std::string &error);

/// parseUsers of the file \a path; refused when it is not a regular file or its
/// group or others may read or write it.
bool readUsersFile(const std::string &path, UserList &out, std::string &error);

/// The user named \a name; null when none is.
const User *findUser(const UserList &users, std::string_view name);

} // namespace onvif
