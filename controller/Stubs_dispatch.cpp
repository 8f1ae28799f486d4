// Placeholders until the dispatch members land; the owner deletes this file.
#include "controller/ISensorController.h"

int ISensorController::setParameters(KeyVal *, u32, bool)
{
	return -1;
}

int ISensorController::setParameter(int, int, bool)
{
	return -1;
}

int ISensorController::setParameters(const std::string &, bool)
{
	return -1;
}

bool ISensorController::parseSensorParameter(const std::string &, std::vector<std::string> &)
{
	return false;
}

bool ISensorController::getParameter(int, int &)
{
	return false;
}

bool ISensorController::getParameters(const std::string &, std::string &)
{
	return false;
}

bool ISensorController::getAllParameters(std::string &)
{
	return false;
}

int ISensorController::setKeyValToCache(u32, u32, u32, bool)
{
	return -1;
}

int ISensorController::getKeyValFromCache(u32, u32, u32 &)
{
	return -1;
}

bool ISensorController::isKeyValSame(const KeyVal &)
{
	return false;
}

int ISensorController::doHwdr(u32, u32, void *)
{
	return -1;
}

int ISensorController::doImageAdjust(u32, u32, void *)
{
	return -1;
}

int ISensorController::doDIS(u32, u32, void *)
{
	return -1;
}

int ISensorController::doIaCmd_PanoTuning(u32, u32, void *)
{
	return -1;
}

int ISensorController::doMirror(u32, u32, void *)
{
	return -1;
}

int ISensorController::doBeaway(u32, u32, void *)
{
	return -1;
}

int ISensorController::doDNThr(u32, u32, void *)
{
	return -1;
}

int ISensorController::doDNTime(u32, u32, void *)
{
	return -1;
}

int ISensorController::notifyToVideo(int, int)
{
	return -1;
}

bool ISensorController::getDNState(int &)
{
	return false;
}
