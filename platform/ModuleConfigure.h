// Platform module configuration and its parser.
#pragma once

#include <string>
#include <vector>

class ModuleConfigure
{
public:
	ModuleConfigure();

	int getModuleId() const;
	const std::string &getParameters() const;
	const std::string &getDetail() const;

	void setModuleId(int id);
	void setParameters(const std::string &text);
	void setDetail(const std::string &text);

private:
	int m_nModuleId;
	std::string m_strParameters;
	std::string m_strDetail;
};

class ModuleConfigureParser
{
public:
	/// Fills \a out with the modules that \a path gives for the hardware. Reads a regular
	/// file only, without waiting, as KRFile::open.
	static bool parse(const std::string &path, const std::string &hardwareModel,
			  const std::string &hardwareCode, std::vector<ModuleConfigure> &out);
};
