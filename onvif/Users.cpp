#include "onvif/Users.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace onvif {
namespace {

/// A users file larger than this is refused unread.
constexpr off_t kMaxUsersFileBytes = off_t{ 64 } * 1024;

/// What some editors write at the start of a UTF-8 file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct LevelName {
	std::string_view name;
	UserLevel level;
};

constexpr std::array<LevelName, 3> kLevelNames = { {
	{ "Administrator", UserLevel::administrator },
	{ "Operator", UserLevel::operator_ },
	{ "User", UserLevel::user },
} };

std::optional<UserLevel> levelNamed(std::string_view name)
{
	for (const LevelName &entry : kLevelNames)
		if (entry.name == name)
			return entry.level;
	return std::nullopt;
}

/// Reads one line into \a out; false with \a why for a malformed one.
bool parseUserLine(std::string_view line, User &out, std::string &why)
{
	const std::size_t first = line.find(':');
	const std::size_t second
		= first == std::string_view::npos ? first : line.find(':', first + 1);
	if (second == std::string_view::npos) {
		why = "not NAME:LEVEL:PASSWORD";
		return false;
	}
	const std::string_view name = line.substr(0, first);
	const std::optional<UserLevel> level
		= levelNamed(line.substr(first + 1, second - first - 1));
	const std::string_view password = line.substr(second + 1);
	if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
		why = "the name is empty or holds a blank";
		return false;
	}
	if (!level) {
		why = "the level is not Administrator, Operator or User";
		return false;
	}
	if (password.empty()) {
		why = "the password is empty";
		return false;
	}
	out = { std::string(name), *level, std::string(password) };
	return true;
}

bool readWhole(int fd, std::string &text)
{
	char buffer[4096];
	for (;;) {
		const ssize_t n = read(fd, buffer, sizeof buffer);
		if (n == 0)
			return true;
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return false;
		text.append(buffer, static_cast<std::size_t>(n));
	}
}

/// The text of errno.
std::string errnoText()
{
	return std::error_code(errno, std::generic_category()).message();
}

/// Why the open file \a fd may not serve as a users file; empty when it may.
std::string refusalOf(int fd)
{
	struct stat info {
	};
	if (fstat(fd, &info) != 0)
		return errnoText();
	if (!S_ISREG(info.st_mode))
		return "not a regular file";
	if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
		return "group or others may use it (chmod 600 it)";
	if (info.st_size > kMaxUsersFileBytes)
		return "larger than 64 KiB";
	return {};
}

/// The text of the users file \a path; false with \a error when it may not be used.
bool readPrivateFile(const std::string &path, std::string &text, std::string &error)
{
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		error = path + ": " + errnoText();
		return false;
	}
	std::string why = refusalOf(fd);
	if (why.empty() && !readWhole(fd, text))
		why = errnoText();
	close(fd);
	if (!why.empty())
		error = path + ": " + why;
	return why.empty();
}

} // namespace

bool parseUsers(std::string_view text, UserList &out, std::string &error)
{
	UserList users;
	int number = 0;
	if (text.starts_with(kByteOrderMark))
		text.remove_prefix(kByteOrderMark.size());
	while (!text.empty()) {
		const std::size_t end = text.find('\n');
		std::string_view line = text.substr(0, end);
		text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
		++number;
		if (line.ends_with('\r'))
			line.remove_suffix(1);
		if (line.empty() || line.front() == '#')
			continue;
		User user;
		std::string why;
		if (!parseUserLine(line, user, why)) {
			error = "line " + std::to_string(number) + ": " + why;
			return false;
		}
		if (findUser(users, user.name)) {
			error = "line " + std::to_string(number) + ": the user " + user.name
				+ " is given twice";
			return false;
		}
		users.push_back(std::move(user));
	}
	if (users.empty()) {
		error = "no users";
		return false;
	}
	out = std::move(users);
	return true;
}

bool readUsersFile(const std::string &path, UserList &out, std::string &error)
{
	std::string text;
	if (!readPrivateFile(path, text, error))
		return false;
	if (!parseUsers(text, out, error)) {
		error = path + ": " + error;
		return false;
	}
	return true;
}

const User *findUser(const UserList &users, std::string_view name)
{
	for (const User &user : users)
		if (user.name == name)
			return &user;
	return nullptr;
}

} // namespace onvif
