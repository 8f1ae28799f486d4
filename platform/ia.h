// Image-adjustment (IA) library entry point and records.
#pragma once

#include <cstdint>

/// IA command number. Any 32-bit value is a valid command.
enum ia_cmd_e : int32_t {
	IA_CMD_IRIS_UP = 83,
	IA_CMD_IRIS_DOWN = 84,
	IA_CMD_IRIS_SIZE = 85,
	IA_CMD_DN_STATE = 153,
	IA_CMD_WHITE_SWITCH = 168,
	IA_CMD_WHITE_MODE = 169,
	IA_CMD_WHITE_MANUAL_STRG = 170,
	IA_CMD_WHITE_MANUAL_STRG_MEDIUM = 171,
	IA_CMD_WHITE_MANUAL_STRG_FAR = 172,
	IA_CMD_PTZ_RUN_STATE = 1632,
	IA_CMD_AF_STATISTIC = 1648,
	IA_CMD_UI_MIRROR = 2384,
	IA_CMD_SENSOR_FPS = 2464,
	IA_CMD_VERSION_GET = 2496,
	IA_CMD_SENSOR_CHECK = 2816,
	IA_CMD_DYNAMIC_PARAMS_CMDS_GET = 4112,
};

enum ia_cmd_opt_e : int32_t {
	IA_CMD_OPT_SET = 0,
	IA_CMD_OPT_GET = 1,
	IA_CMD_OPT_GET_PARAM_RNAGE = 2,
	IA_CMD_OPT_CORRECT_PARAM = 3,
	IA_CMD_OPT_EXEC_STATUS = 4,
};

constexpr int IA_DYNAMIC_CMDS_MAX = 16;
constexpr int IA_DYNAMIC_ITEMS_MAX = 64;

/// Commands whose parameters are dynamic.
struct ia_dynamic_params_cmds_st {
	int32_t cmd_cnt;
	int32_t cmd_list[IA_DYNAMIC_CMDS_MAX];
};

/// Default and allowed values of one command.
struct ia_dynamic_params_attr_st {
	int32_t type; ///< 0: item[] lists the allowed values
	int32_t default_value;
	int32_t reserved1;
	int32_t reserved2;
	int32_t items_cnt;
	int32_t item[IA_DYNAMIC_ITEMS_MAX];
};

int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int opt, void *val);
