// Platform file object. Device paths are resolved by the platform.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/SensorTypes.h"

class KRFile
{
public:
	enum : unsigned char {
		modeRead = 0x01,
		modeWrite = 0x02,
		modeAppend = 0x04,
		modeTruncate = 0x40,
	};

	KRFile();
	~KRFile();
	KRFile(const KRFile &) = delete;
	KRFile &operator=(const KRFile &) = delete;

	/// Opens a regular file only, without waiting: false at once for a FIFO, a directory,
	/// a socket or a device node in its place.
	bool open(const char *path, unsigned char mode = modeRead);
	/// Byte count read, 0 at the end of the file, -1 when not open.
	int read(char *data, unsigned size);
	/// Byte count written, -1 when not open.
	int write(const char *data, unsigned size);
	/// Length in bytes, 0 when not open.
	INT64 getLength() const;
	FILE *getFileHandle();
	/// Pushes written data to the storage; false when not open or on error.
	bool sync();
	void close();

	/// Next line of \a stream without its terminator; empty at the end.
	static std::string ReadOneLine(FILE *stream);
	/// Existence test of a device path.
	static bool exists(const char *path);
	/// Replaces \a to by \a from in one step.
	static bool rename(const char *from, const char *to);
	static bool remove(const char *path);
	/// Pushes the entries of the directory \a path (a rename into it, a new
	/// file) to the storage; false on error.
	static bool syncDirectory(const char *path);
	/// The entry names of the directory \a path, without "." and "..";
	/// false when it cannot be read.
	static bool listDirectory(const char *path, std::vector<std::string> &names);

private:
	FILE *m_pFile = nullptr;
};
