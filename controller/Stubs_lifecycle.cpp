// Placeholders until the lifecycle members land; the owner deletes this file.
#include "controller/ISensorController.h"

bool ISensorController::init(const ModuleConfigure &)
{
	return false;
}

void ISensorController::uinit()
{
}

bool ISensorController::setParamScheme(int)
{
	return false;
}

bool ISensorController::getParamScheme(int &)
{
	return false;
}

bool ISensorController::setParamMode(int)
{
	return false;
}

bool ISensorController::getParamMode(int &)
{
	return false;
}

int ISensorController::flush()
{
	return -1;
}

int ISensorController::switch_to(int, bool)
{
	return -1;
}

int ISensorController::LPR_switch_to(int)
{
	return -1;
}

int ISensorController::judgeCurScheme(int &, int &)
{
	return -1;
}

int ISensorController::paramCheck()
{
	return -1;
}

int ISensorController::sensorThread()
{
	return -1;
}

int ISensorController::restore(int)
{
	return -1;
}

bool ISensorController::restoreAeMode()
{
	return false;
}

bool ISensorController::resetToLastParameters()
{
	return false;
}

bool ISensorController::resetParameters()
{
	return false;
}
