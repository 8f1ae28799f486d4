// The beaway switch: whether the UI offers the beaway control, one for the process.
#pragma once

#include "platform/SensorTypes.h"

SNS_EXPORT extern bool g_bShoWBeawayFalg;
/// Stores \a show; no lock (a relaxed atomic access of one byte).
SNS_EXPORT void setshowBeawayFalg(bool show);
/// The switch; no lock.
SNS_EXPORT bool getshowBeawayFalg();
