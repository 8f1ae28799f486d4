// Simulated image-adjustment library: one ISP model per IA channel.
//
// Journal lines (values read after the call):
//   ia ch=C cmd=N opt=O val=V                   32-bit value
//   ia ch=C cmd=N opt=O rec=A,B,C               set and get of 145, 146, 154 (dn_thr_st)
//   ia ch=C cmd=N opt=O rec=A,B,C,D             set and get of 149..152 (dn_time_st)
//   ia ch=C cmd=2816 opt=O rec=A,B,C,D          sensor test record
//   ia ch=C cmd=2496 opt=1 text=T               version text
//   ia ch=C cmd=4112 opt=1 cnt=N cmds=A,B,...   dynamic command list
//   ia ch=C cmd=N opt=2 type=T default=D cnt=K items=A,B,...
//   ia ch=C cmd=N opt=O fail=R                  failed text, list or range answer
//   ia ch=C cmd=N opt=O null                    no value address
#include "platform/ia.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "keyval/SensorKeys.h"
#include "sim/SimInternal.h"
#include "sim/sim.h"

namespace {

constexpr int kChannels = sim::detail::kIaChannels;
constexpr int kVersionBytes = 50;
constexpr const char *kDefaultVersion = "SIM-IA V1.0.0";

struct IspChannel {
	std::map<int, int> values;
	std::vector<std::pair<int, sim::Dynamic>> dynamics;
	std::map<int, int> fails;
	std::map<int, int> execStatus;
	bool night = false;
	std::string version = kDefaultVersion;
	bool rawCounts = false;
	int rawCmdCount = 0;
	int rawItemsCount = 0;
};

std::mutex g_ispMutex;
std::array<IspChannel, kChannels> g_channels;

/// A test's hook, run before or after each IA call.
struct IaHook {
	std::mutex mutex;
	std::function<void(int, int, int)> hook;
	std::atomic<bool> set{ false };

	void replace(std::function<void(int, int, int)> next)
	{
		std::lock_guard lock(mutex);
		set = static_cast<bool>(next);
		hook = std::move(next);
	}

	void run(int channel, int cmd, int opt)
	{
		if (!set.load())
			return;
		std::function<void(int, int, int)> copy;
		{
			std::lock_guard lock(mutex);
			copy = hook;
		}
		if (copy)
			copy(channel, cmd, opt);
	}
};

IaHook g_beforeCall;
IaHook g_afterCall;

bool validChannel(int channel)
{
	return channel >= 0 && channel < kChannels;
}

/// Calls \a apply on \a channel, or on every channel for -1.
template <typename F> void forChannels(int channel, F apply)
{
	std::lock_guard lock(g_ispMutex);
	if (channel == -1)
		std::for_each(g_channels.begin(), g_channels.end(), apply);
	else if (validChannel(channel))
		apply(g_channels[channel]);
}

int lookup(const std::map<int, int> &table, int key)
{
	auto found = table.find(key);
	return found == table.end() ? 0 : found->second;
}

const sim::Dynamic *findDynamic(const IspChannel &isp, int cmd)
{
	for (const auto &[listed, dynamic] : isp.dynamics)
		if (listed == cmd)
			return &dynamic;
	return nullptr;
}

/// Commands whose set and get take a record, and the record's field count; 0 otherwise.
int recordFields(int cmd)
{
	switch (cmd) {
	case KEY_DTN_THR:
	case KEY_NTD_THR:
	case KEY_DN_SENSITIVITY:
		return 3;
	case KEY_DTN_H:
	case KEY_DTN_M:
	case KEY_NTD_H:
	case KEY_NTD_M:
		return 4;
	default:
		return 0;
	}
}

/// The commands whose values fill the fields of \a cmd's record, in field order.
const int *recordKeys(int cmd)
{
	static const int thresholds[] = { KEY_DTN_THR, KEY_NTD_THR, KEY_DN_SENSITIVITY };
	static const int times[] = { KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M };
	return recordFields(cmd) == 3 ? thresholds : times;
}

void storeRecord(IspChannel &isp, int cmd, const int32_t *record)
{
	for (int i = 0; i < recordFields(cmd); ++i)
		isp.values[recordKeys(cmd)[i]] = record[i];
}

void loadRecord(const IspChannel &isp, int cmd, int32_t *record)
{
	for (int i = 0; i < recordFields(cmd); ++i)
		record[i] = lookup(isp.values, recordKeys(cmd)[i]);
}

void writeVersion(const IspChannel &isp, char *buffer)
{
	if (isp.version.size() >= std::size_t(kVersionBytes))
		std::memcpy(buffer, isp.version.data(), kVersionBytes);
	else
		std::memcpy(buffer, isp.version.c_str(), isp.version.size() + 1);
}

void fillCommandList(const IspChannel &isp, ia_dynamic_params_cmds_st &list)
{
	list = ia_dynamic_params_cmds_st{};
	int count = int(std::min<std::size_t>(isp.dynamics.size(), IA_DYNAMIC_CMDS_MAX));
	for (int i = 0; i < count; ++i)
		list.cmd_list[i] = isp.dynamics[i].first;
	list.cmd_cnt = isp.rawCounts ? isp.rawCmdCount : count;
}

void fillRange(const IspChannel &isp, const sim::Dynamic &dynamic, ia_dynamic_params_attr_st &attr)
{
	std::memset(&attr, 0, sizeof attr);
	attr.type = dynamic.type;
	attr.default_value = dynamic.defaultValue;
	int count = int(std::min<std::size_t>(dynamic.items.size(), IA_DYNAMIC_ITEMS_MAX));
	std::copy_n(dynamic.items.begin(), count, attr.item);
	attr.items_cnt = isp.rawCounts ? isp.rawItemsCount : count;
}

/// The allowed item nearest to \a value; the lower one on a tie.
int nearestItem(const std::vector<int> &items, int value)
{
	int best = items.front();
	for (int item : items) {
		long long distance = std::llabs((long long)item - value);
		long long bestDistance = std::llabs((long long)best - value);
		if (distance < bestDistance || (distance == bestDistance && item < best))
			best = item;
	}
	return best;
}

int set(IspChannel &isp, int cmd, void *val)
{
	if (recordFields(cmd))
		storeRecord(isp, cmd, static_cast<const int32_t *>(val));
	else if (cmd != IA_CMD_SENSOR_CHECK)
		isp.values[cmd] = *static_cast<int32_t *>(val);
	return 0;
}

int get(IspChannel &isp, int cmd, void *val)
{
	if (recordFields(cmd)) {
		loadRecord(isp, cmd, static_cast<int32_t *>(val));
		return 0;
	}
	switch (cmd) {
	case IA_CMD_DN_STATE:
		*static_cast<int32_t *>(val) = isp.night ? 1 : 0;
		break;
	case IA_CMD_VERSION_GET:
		writeVersion(isp, static_cast<char *>(val));
		break;
	case IA_CMD_SENSOR_CHECK:
		static_cast<int32_t *>(val)[3] = lookup(isp.values, cmd);
		break;
	case IA_CMD_DYNAMIC_PARAMS_CMDS_GET:
		fillCommandList(isp, *static_cast<ia_dynamic_params_cmds_st *>(val));
		break;
	default:
		*static_cast<int32_t *>(val) = lookup(isp.values, cmd);
	}
	return 0;
}

int range(IspChannel &isp, int cmd, void *val)
{
	const sim::Dynamic *dynamic = findDynamic(isp, cmd);
	if (!dynamic)
		return -1;
	fillRange(isp, *dynamic, *static_cast<ia_dynamic_params_attr_st *>(val));
	return 0;
}

int correct(IspChannel &isp, int cmd, void *val)
{
	const sim::Dynamic *dynamic = findDynamic(isp, cmd);
	if (dynamic && dynamic->type == 0 && !dynamic->items.empty()) {
		int32_t *value = static_cast<int32_t *>(val);
		*value = nearestItem(dynamic->items, *value);
	}
	return 0;
}

int answer(int channel, int cmd, int opt, void *val)
{
	if (!validChannel(channel) || !val)
		return -1;
	IspChannel &isp = g_channels[channel];
	if (int code = lookup(isp.fails, cmd))
		return code;
	switch (opt) {
	case IA_CMD_OPT_SET:
		return cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET ? -1 : set(isp, cmd, val);
	case IA_CMD_OPT_GET:
		return get(isp, cmd, val);
	case IA_CMD_OPT_GET_PARAM_RNAGE:
		return range(isp, cmd, val);
	case IA_CMD_OPT_CORRECT_PARAM:
		return correct(isp, cmd, val);
	case IA_CMD_OPT_EXEC_STATUS:
		*static_cast<int32_t *>(val) = lookup(isp.execStatus, cmd);
		return 0;
	default:
		return -1;
	}
}

std::string joined(const int32_t *values, int count)
{
	std::string text;
	for (int i = 0; i < count; ++i) {
		if (i)
			text += ',';
		text += std::to_string(values[i]);
	}
	return text;
}

int clampCount(int count, int max)
{
	return std::clamp(count, 0, max);
}

/// The journal payload of a text, list or range answer.
std::string answerPayload(int cmd, int opt, const void *val)
{
	if (opt == IA_CMD_OPT_GET_PARAM_RNAGE) {
		auto &attr = *static_cast<const ia_dynamic_params_attr_st *>(val);
		return "type=" + std::to_string(attr.type)
			+ " default=" + std::to_string(attr.default_value)
			+ " cnt=" + std::to_string(attr.items_cnt) + " items="
			+ joined(attr.item, clampCount(attr.items_cnt, IA_DYNAMIC_ITEMS_MAX));
	}
	if (cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET) {
		auto &list = *static_cast<const ia_dynamic_params_cmds_st *>(val);
		return "cnt=" + std::to_string(list.cmd_cnt) + " cmds="
			+ joined(list.cmd_list, clampCount(list.cmd_cnt, IA_DYNAMIC_CMDS_MAX));
	}
	const char *text = static_cast<const char *>(val);
	return "text=" + std::string(text, strnlen(text, kVersionBytes));
}

std::string payload(int cmd, int opt, const void *val, int result)
{
	if (!val)
		return "null";
	bool answersRecord = opt == IA_CMD_OPT_GET_PARAM_RNAGE
		|| (opt == IA_CMD_OPT_GET
		    && (cmd == IA_CMD_VERSION_GET || cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET));
	if (answersRecord)
		return result ? "fail=" + std::to_string(result) : answerPayload(cmd, opt, val);
	const int32_t *values = static_cast<const int32_t *>(val);
	if ((opt == IA_CMD_OPT_SET || opt == IA_CMD_OPT_GET) && recordFields(cmd))
		return "rec=" + joined(values, recordFields(cmd));
	if (cmd == IA_CMD_SENSOR_CHECK && (opt == IA_CMD_OPT_SET || opt == IA_CMD_OPT_GET))
		return "rec=" + joined(values, 4);
	return "val=" + std::to_string(values[0]);
}

} // namespace

int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int opt, void *val)
{
	g_beforeCall.run(channel, cmd, opt);
	int result = 0;
	{
		std::lock_guard lock(g_ispMutex);
		result = answer(channel, cmd, opt, val);
		sim::detail::countIaCall();
		if (sim::detail::journalOn())
			sim::detail::journalAppend("ia ch=" + std::to_string(channel)
						   + " cmd=" + std::to_string(cmd)
						   + " opt=" + std::to_string(opt) + " "
						   + payload(cmd, opt, val, result));
	}
	g_afterCall.run(channel, cmd, opt);
	return result;
}

namespace sim {

void ispReset()
{
	forChannels(-1, [](IspChannel &isp) { isp = IspChannel(); });
	onIaCall({});
	onIaReturn({});
}

void onIaCall(std::function<void(int, int, int)> hook)
{
	g_beforeCall.replace(std::move(hook));
}

void onIaReturn(std::function<void(int, int, int)> hook)
{
	g_afterCall.replace(std::move(hook));
}

void ispSetValue(int channel, int cmd, int value)
{
	forChannels(channel, [&](IspChannel &isp) { isp.values[cmd] = value; });
}

int ispValue(int channel, int cmd)
{
	std::lock_guard lock(g_ispMutex);
	return validChannel(channel) ? lookup(g_channels[channel].values, cmd) : 0;
}

void ispSetDynamic(int channel, int cmd, const Dynamic &dynamic)
{
	if (!detail::ispAddDynamic(channel, cmd, dynamic))
		std::fprintf(stderr, "sim: dynamic list full, command %d not added\n", cmd);
}

void ispClearDynamic(int channel)
{
	forChannels(channel, [](IspChannel &isp) { isp.dynamics.clear(); });
}

void ispSetFail(int channel, int cmd, int code)
{
	forChannels(channel, [&](IspChannel &isp) {
		if (code)
			isp.fails[cmd] = code;
		else
			isp.fails.erase(cmd);
	});
}

void ispSetExecStatus(int channel, int cmd, int status)
{
	forChannels(channel, [&](IspChannel &isp) { isp.execStatus[cmd] = status; });
}

void ispSetNight(int channel, bool night)
{
	forChannels(channel, [&](IspChannel &isp) { isp.night = night; });
}

void ispSetVersion(int channel, const std::string &text)
{
	forChannels(channel, [&](IspChannel &isp) { isp.version = text; });
}

void ispSetRawCounts(int channel, int cmdCount, int itemsCount)
{
	forChannels(channel, [&](IspChannel &isp) {
		isp.rawCounts = true;
		isp.rawCmdCount = cmdCount;
		isp.rawItemsCount = itemsCount;
	});
}

namespace detail {

bool ispAddDynamic(int channel, int cmd, const Dynamic &dynamic)
{
	bool added = true;
	forChannels(channel, [&](IspChannel &isp) {
		for (auto &[listed, entry] : isp.dynamics) {
			if (listed == cmd) {
				entry = dynamic;
				return;
			}
		}
		if (isp.dynamics.size() < std::size_t(IA_DYNAMIC_CMDS_MAX))
			isp.dynamics.emplace_back(cmd, dynamic);
		else
			added = false;
	});
	return added;
}

} // namespace detail
} // namespace sim
