// What a style merge hands on beside the style text, so that start-up parses each
// input once.
#pragma once

#include <memory>

#include "config/StyleDocument.h"
#include "config/SysConfig.h"

struct MergedStyle {
	/// The style text is the merged document as printed, not some other content of
	/// the temporary file it was read back from: a parse of it needs no nesting scan.
	bool textIsPrint = false;
	/// The merged document itself when a parse of the style text gives it back node
	/// for node; null otherwise.
	std::unique_ptr<StyleDocument> document;
};

/// mergeStyle (config/SensorFile.h) that also fills \a merged.
int mergeStyle(ModuleConfig *module, char **ui_style, char *ui_styleDiversity, MergedStyle &merged);
