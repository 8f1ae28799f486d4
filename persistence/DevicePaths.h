// Every device path the library touches, all through the platform's file layer.
#pragma once

/// Machine information and module configuration, read through the platform's parsers.
inline constexpr char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
inline constexpr char kModuleConfigFile[] = "/hd1/moduleConfig/moduleConfig.xml";

/// Style and diversity files.
inline constexpr char kStyleDir[] = "/hd1/moduleConfig/sensorConfig/style/";
inline constexpr char kStyleDivDir[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/";
/// The merged style, saved and read back by the merge.
inline constexpr char kMergeFile[] = "/tmp/merge_style.xml";

/// Parameter files of the user schemes (printf formats of the scheme number), the version
/// stamp, and the cleanup command that removes them all.
inline constexpr char kParameterDir[] = "/mnt/mtd/code/config_file/";
inline constexpr char kSchemeFileFormat[] = "/mnt/mtd/code/config_file/sensor%d.cfg";
inline constexpr char kThermalSchemeFileFormat[] = "/mnt/mtd/code/config_file/sensor-thermal%d.cfg";
inline constexpr char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";
inline constexpr char kParameterCleanupCommand[] = "rm -rf /mnt/mtd/code/config*/sensor*";
/// What the cleanup command removes: in each directory of kCleanupRoot whose name begins
/// with kCleanupDirPrefix, every entry whose name begins with kCleanupFilePrefix.
inline constexpr char kCleanupRoot[] = "/mnt/mtd/code/";
inline constexpr char kCleanupDirPrefix[] = "config";
inline constexpr char kCleanupFilePrefix[] = "sensor";

/// Where files are replaced: the parameter files and the stamp, the merged style.
inline constexpr const char *kReplacedFileDirs[] = { kParameterDir, "/tmp/" };

/// The debug switch file and the error log.
inline constexpr char kSwitchFile[] = "/mnt/mtd/sign/Debug.sign";
inline constexpr char kErrorLog[] = "/mnt/mtd/log/SensorError.log";
