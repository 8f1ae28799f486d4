// Whole-file primitives, parameter files and the version stamp.
#pragma once

#include "platform/KeyVal.h"
#include "platform/SensorTypes.h"

SNS_EXPORT INT64 getFileLen(const char *file_name);
SNS_EXPORT int loadFromFile(const char *file_name, char *data, INT64 file_len);
SNS_EXPORT int saveToFile(char *file_name, char *data, INT64 file_len);
SNS_EXPORT int keyValFromFile(char *file_name, KeyVal *p_pKeyVal, u32 p_nKeyValNum);
SNS_EXPORT int keyValToFile(char *file_name, KeyVal *p_pKeyVal, u32 p_nKeyValSum);
SNS_EXPORT int getVersion(u32 *p);
SNS_EXPORT int setVersion(u32 version);
