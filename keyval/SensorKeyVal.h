// Pair text reader and writer, and correction into the IA ranges.
#pragma once

#include <string>

#include "platform/KeyVal.h"
#include "platform/SensorTypes.h"

/// Parses a pair text such as "(34,50)(2337,-1)" into \a p_pKeyval and stores
/// the number of pairs in \a count. Each pair ends at a ")" and a stray ")"
/// before a "(" closes an empty pair, so the caller must give the array room for
/// every ")" of the text (not only every "("); prefer the overload with a
/// capacity. Returns SNS_SUCCESS.
SNS_EXPORT int keyval_str2st(const std::string &text, KeyVal *p_pKeyval, u32 *count);

/// As above, but stores at most \a capacity pairs. Returns SNS_SUCCESS when
/// every pair of the text fitted, -1 when the text holds more pairs than
/// \a capacity (the first \a capacity are stored and counted).
SNS_EXPORT int keyval_str2st(const std::string &text, KeyVal *p_pKeyval, u32 *count, u32 capacity);

/// Appends "(key,value)" for each of the \a num entries to \a out.
SNS_EXPORT void keyval_st2str(std::string &out, KeyVal *p_pKeyval, u32 num);

/// Corrects, in place, the entries whose keys the IA library lists as
/// dynamic on channel \a p_nChannel_id. Returns SNS_SUCCESS.
SNS_EXPORT int keyval_correct(int p_nChannel_id, KeyVal *p_pKeyval, u32 count);
