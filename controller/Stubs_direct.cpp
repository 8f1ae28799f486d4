// Placeholders until the direct members land; the owner deletes this file.
#include "controller/ISensorController.h"

std::string ISensorController::getUIStyleFile()
{
	return {};
}

std::string ISensorController::getUILanguageFile(int)
{
	return {};
}

std::string ISensorController::getUICommonFile(int)
{
	return {};
}

// Leaves both outputs as passed in. shutterList ignores the result and splits the range anyway, so
// callers must set the outputs beforehand.
bool ISensorController::getSensorParamRange(int, int &, std::string &)
{
	return false;
}

// The int queries answer -1 where the bool ones answer false.
int ISensorController::getSensorType()
{
	return -1;
}

int ISensorController::getSensorStatus()
{
	return -1;
}

bool ISensorController::focusFar()
{
	return false;
}

bool ISensorController::focusNear()
{
	return false;
}

bool ISensorController::irisUp()
{
	return false;
}

bool ISensorController::irisDown()
{
	return false;
}

bool ISensorController::zoomIn()
{
	return false;
}

bool ISensorController::zoomOut()
{
	return false;
}

bool ISensorController::getCameraVerInf(std::string &)
{
	return false;
}

// Neither output is written, so a caller must not read them after false.
bool ISensorController::getZoomValue(int &, int &)
{
	return false;
}

bool ISensorController::setZoomValue(int)
{
	return false;
}

bool ISensorController::setPTZRunState(int)
{
	return false;
}

bool ISensorController::setFocusValue(int)
{
	return false;
}

bool ISensorController::getFocusValue(int &)
{
	return false;
}

bool ISensorController::setFocusMode(int)
{
	return false;
}

bool ISensorController::getFocusMode(int &)
{
	return false;
}

// doMirror does not depend on this answer: it takes the beaway value from the scheme cache.
bool ISensorController::getBeaway(int &)
{
	return false;
}

// Likewise doBeaway reads the recorded mirror from the cache, not from here.
bool ISensorController::getMirrorValue(int &)
{
	return false;
}

bool ISensorController::getAFStatistic(u32 &)
{
	return false;
}

bool ISensorController::getWDR(int &)
{
	return false;
}

bool ISensorController::getCmdExecStatus(int, int &)
{
	return false;
}

// Calls no setParameter, so the recorded mirror and the sensor's stay as they are.
bool ISensorController::setMirrorMode(int)
{
	return false;
}

// The recorded KEY_DN_MODE is unchanged by this call.
bool ISensorController::setDNMode(int)
{
	return false;
}

// Leaves m_bShowWDRFalg alone, so doHwdr goes on choosing its branch by the value set elsewhere.
void ISensorController::setShowWDRFalg(bool)
{
}

// The output is not written; false here is the call's result, not the state of the flag.
bool ISensorController::getShowWDRFalg(bool &)
{
	return false;
}

void ISensorController::setShowBeawayFalg(bool)
{
}

bool ISensorController::getShowBeawayFalg(bool &)
{
	return false;
}

bool ISensorController::getIRSwitch(int &)
{
	return false;
}

bool ISensorController::getWhiteSwitch(int &)
{
	return false;
}

bool ISensorController::setIRSwitch(int)
{
	return false;
}

bool ISensorController::setWhiteSwitch(int)
{
	return false;
}

bool ISensorController::setWhiteMode(int)
{
	return false;
}

bool ISensorController::getWhiteMode(int &)
{
	return false;
}

bool ISensorController::getIrisValue(int &)
{
	return false;
}

bool ISensorController::setIrisValue(int)
{
	return false;
}

// Returns -1 and leaves the text as the caller passed it.
int ISensorController::SensorCheck(std::string &)
{
	return -1;
}

bool ISensorController::getShutterValue(int &)
{
	return false;
}

bool ISensorController::setShutterValue(int)
{
	return false;
}

bool ISensorController::shutterUp()
{
	return false;
}

bool ISensorController::shutterDown()
{
	return false;
}
