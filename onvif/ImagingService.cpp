#include "onvif/ImagingService.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

#include "controller/ISensorController.h"
#include "onvif/Namespaces.h"
#include "onvif/NestedWriter.h"
#include "onvif/Xml.h"

namespace onvif {
namespace {

constexpr int kFocusNearKey = 1553;
constexpr int kFocusFarKey = 1554;
constexpr int kImageStabilizationKey = 2416;
constexpr int kFocusModeKey = 1536;
constexpr int kWdrModeKey = 2368;
/// A key value no mode stands for: a mode whose key cannot be read.
constexpr int kUnreadable = INT_MIN;

std::string_view parentOf(std::string_view path)
{
	const std::size_t slash = path.rfind('/');
	return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

/// The mode of \a def's group, which the schema requires beside it; null when
/// its group has none (or it is that mode).
const FieldDef *groupMode(const FieldDef &def)
{
	const std::string_view group = parentOf(def.settingsPath);
	if (group.empty())
		return nullptr;
	for (const FieldDef &other : fieldDefs())
		if (&other != &def && other.kind == FieldKind::mode
		    && parentOf(other.settingsPath) == group)
			return &other;
	return nullptr;
}

/// Whether \a path names a group of settings rather than a setting.
bool isGroupPath(std::string_view path)
{
	const std::string prefix = std::string(path) + "/";
	return std::any_of(fieldDefs().begin(), fieldDefs().end(), [&](const FieldDef &def) {
		return def.settingsPath.starts_with(prefix);
	});
}

/// A field and the ONVIF text of its value now.
struct Reading {
	const OfferedField *field;
	std::string text;
};

template <typename Entry, typename DefOf>
bool groupModeMissing(const std::vector<Entry> &entries, const FieldDef &def, DefOf defOf)
{
	const FieldDef *mode = groupMode(def);
	return mode && std::none_of(entries.begin(), entries.end(), [&](const Entry &entry) {
		       return defOf(entry) == mode;
	       });
}

void writeSettings(XmlWriter &out, const std::vector<Reading> &readings)
{
	NestedWriter tree(out, "tt:");
	const auto defOf = [](const Reading &r) { return r.field->def; };
	for (const Reading &reading : readings)
		if (!groupModeMissing(readings, *reading.field->def, defOf))
			out.leaf(tree.enter(reading.field->def->settingsPath), reading.text);
	tree.finish();
}

void writeOption(XmlWriter &out, NestedWriter &tree, const OfferedField &field)
{
	const std::string name = tree.enter(field.def->optionsPath);
	if (field.def->kind == FieldKind::mode) {
		for (const std::string_view token : field.tokens)
			out.leaf(name, token);
		return;
	}
	// The options of a normalised level only say that it is there.
	if (field.def->kind == FieldKind::normalized) {
		out.leaf(name, "true");
		return;
	}
	const bool discrete = !field.choices.empty();
	out.open(name);
	out.leaf("tt:Min", numberText(discrete ? field.choices.front().onvif : field.min));
	out.leaf("tt:Max", numberText(discrete ? field.choices.back().onvif : field.max));
	out.close();
}

void writeOptions(XmlWriter &out, const std::vector<OfferedField> &fields)
{
	NestedWriter tree(out, "tt:");
	const auto defOf = [](const OfferedField &f) { return f.def; };
	for (const OfferedField &field : fields)
		if (!groupModeMissing(fields, *field.def, defOf))
			writeOption(out, tree, field);
	tree.finish();
}

/// The ISP's list of values of \a key: "0 2 5".
std::vector<int> parseRangeText(const std::string &text)
{
	std::vector<int> values;
	std::istringstream in(text);
	int value = 0;
	while (in >> value)
		values.push_back(value);
	return values;
}

/// A leaf of a request's settings: its path below ImagingSettings and its text.
struct Leaf {
	std::string path;
	std::string_view text;
};

/// The leaves below \a settings in document order; false with \a why for an
/// element outside the schema's namespace or a group of settings given a value.
bool collectLeaves(const TiXmlElement &settings, std::vector<Leaf> &leaves, std::string &why)
{
	struct Pending {
		const TiXmlElement *element;
		std::string path;
	};
	std::vector<Pending> pending;
	const auto pushChildren
		= [&pending](const TiXmlElement &parent, const std::string &prefix) {
			  const std::size_t at = pending.size();
			  for (const TiXmlElement *child = parent.FirstChildElement(); child;
			       child = child->NextSiblingElement())
				  pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(at),
						 { child,
						   (prefix.empty() ? "" : prefix + "/")
							   + std::string(localName(*child)) });
		  };
	pushChildren(settings, "");
	while (!pending.empty()) {
		const Pending next = pending.back();
		pending.pop_back();
		if (namespaceOf(*next.element) != ns::schema) {
			why = next.path + " is not an element of the schema's namespace";
			return false;
		}
		if (next.element->FirstChildElement()) {
			pushChildren(*next.element, next.path);
		} else if (!isGroupPath(next.path)) {
			leaves.push_back({ next.path, elementText(*next.element) });
		} else if (!elementText(*next.element).empty()) {
			why = next.path + " is a group of settings, not a value";
			return false;
		}
	}
	return true;
}

struct Change {
	const OfferedField *field;
	int camera;
	int current; ///< the recorded value, kUnreadable when none
};

/// Keys of the focus, zoom and lens commands, which the zoom/focus lock drops.
bool isLensKey(int key)
{
	return key >= 1536 && key <= 1616;
}

/// Whether \a changes move a lens setting off its recorded value.
bool changesLens(const std::vector<Change> &changes)
{
	return std::any_of(changes.begin(), changes.end(), [](const Change &c) {
		return isLensKey(c.field->def->key) && c.camera != c.current;
	});
}

/// The pair text of \a changes in the order of the field map.
std::string pairText(std::vector<Change> changes)
{
	std::sort(changes.begin(), changes.end(),
		  [](const Change &a, const Change &b) { return a.field->def < b.field->def; });
	std::string text;
	const auto pair = [&](int key, int value) {
		text.append("(").append(std::to_string(key)).append(",");
		text.append(std::to_string(value)).append(")");
	};
	for (const Change &change : changes) {
		const FieldDef &def = *change.field->def;
		if (change.field->hasCompanion)
			pair(def.companionKey, def.companionValue);
		pair(def.key, change.camera);
	}
	return text;
}

/// A focus move switches the lens to manual focus without recording it, so the
/// recorded mode a Set skips as unchanged may not be the lens's: sends it then.
bool focusModeReachesLens(ISensorController &controller, const std::vector<Change> &changes)
{
	for (const Change &change : changes) {
		if (change.field->def->key != kFocusModeKey)
			continue;
		int lens = change.camera;
		if (controller.getFocusMode(lens) && lens != change.camera)
			return controller.setFocusMode(change.camera);
	}
	return true;
}

} // namespace

ImagingService::ImagingService(ISensorController &controller)
	: m_controller(controller), m_focus(controller)
{
}

std::vector<OfferedField> ImagingService::offeredFields(const StyleControls &controls)
{
	AllowedValues allowed;
	for (const FieldDef &def : fieldDefs()) {
		if (!def.ispList || controls.count(def.key) == 0)
			continue;
		int defaultValue = 0;
		std::string range;
		if (m_controller.getSensorParamRange(def.key, defaultValue, range)) {
			std::vector<int> values = parseRangeText(range);
			if (!values.empty())
				allowed.emplace(def.key, std::move(values));
		}
	}
	std::vector<OfferedField> fields = offerFields(controls, allowed);
	// A withdrawn WDR keeps its controls in the style, but the camera takes every mode as off.
	bool wdrShown = true;
	m_controller.getShowWDRFalg(wdrShown);
	if (!wdrShown)
		std::erase_if(fields,
			      [](const OfferedField &f) { return f.def->key == kWdrModeKey; });
	return fields;
}

bool ImagingService::hasFocusSteps(const StyleControls &controls)
{
	return controls.count(kFocusNearKey) != 0 && controls.count(kFocusFarKey) != 0;
}

Outcome ImagingService::getImagingSettings(const Call &call, XmlWriter &out)
{
	if (Outcome fault = checkVideoSource(call.request, ns::imaging))
		return fault;
	const std::vector<OfferedField> fields
		= offeredFields(readStyleControls(m_controller.getUIStyleFile()));
	std::vector<Reading> readings;
	for (const OfferedField &field : fields) {
		int value = 0;
		if (!m_controller.getParameter(field.def->key, value))
			continue;
		if (std::optional<std::string> text = reportValue(field, value))
			readings.push_back({ &field, std::move(*text) });
	}
	out.open("timg:GetImagingSettingsResponse").open("timg:ImagingSettings");
	writeSettings(out, readings);
	out.close().close();
	return std::nullopt;
}

Outcome ImagingService::setImagingSettings(const Call &call, XmlWriter &out)
{
	if (Outcome fault = checkVideoSource(call.request, ns::imaging))
		return fault;
	const TiXmlElement *settings = childElement(call.request, ns::imaging, "ImagingSettings");
	if (!settings)
		return invalidArgument("no ImagingSettings");
	std::vector<Leaf> leaves;
	std::string why;
	if (!collectLeaves(*settings, leaves, why))
		return settingsInvalid(why);
	const std::vector<OfferedField> fields
		= offeredFields(readStyleControls(m_controller.getUIStyleFile()));
	std::vector<Change> changes;
	const auto defOf = [](const OfferedField &f) { return f.def; };
	for (const Leaf &leaf : leaves) {
		// As in the options, a group without its mode is not offered.
		const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto &f) {
			return f.def->settingsPath == leaf.path
				&& !groupModeMissing(fields, *f.def, defOf);
		});
		if (field == fields.end())
			return settingsInvalid(leaf.path
					       + " is not a setting of this video source");
		if (std::any_of(changes.begin(), changes.end(),
				[&](const Change &c) { return c.field == &*field; }))
			return settingsInvalid(leaf.path + " is given twice");
		int current = kUnreadable;
		if (!m_controller.getParameter(field->def->key, current))
			current = kUnreadable;
		const Accepted accepted = acceptValue(*field, leaf.text, current);
		if (!accepted.ok)
			return settingsInvalid(accepted.why);
		changes.push_back({ &*field, accepted.camera, current });
	}
	// A locked lens drops the setting while the scheme records it as taken.
	if (changesLens(changes) && m_focus.locked())
		return actionFailed("the lens is locked");
	if (!changes.empty()) {
		// The scheme thread may switch between the calls: the change is then recorded
		// in the scheme left while flush saves the new one.
		int scheme = -1;
		m_controller.getParamScheme(scheme);
		if (const int failed = m_controller.setParameters(pairText(changes), true))
			return actionFailed("the camera did not take the settings (result "
					    + std::to_string(failed) + ")");
		if (!focusModeReachesLens(m_controller, changes))
			return actionFailed("the lens did not take the focus mode");
		if (const int flushed = m_controller.flush())
			return actionFailed("the settings are applied but not saved (flush result "
					    + std::to_string(flushed) + ")");
		int saved = -1;
		m_controller.getParamScheme(saved);
		if (saved != scheme)
			return actionFailed("the scheme switched while the settings were applied; "
					    "they may not be saved");
	}
	out.empty("timg:SetImagingSettingsResponse", {});
	return std::nullopt;
}

Outcome ImagingService::getOptions(const Call &call, XmlWriter &out)
{
	if (Outcome fault = checkVideoSource(call.request, ns::imaging))
		return fault;
	const std::vector<OfferedField> fields
		= offeredFields(readStyleControls(m_controller.getUIStyleFile()));
	out.open("timg:GetOptionsResponse").open("timg:ImagingOptions");
	writeOptions(out, fields);
	out.close().close();
	return std::nullopt;
}

Outcome ImagingService::getMoveOptions(const Call &call, XmlWriter &out)
{
	if (Outcome fault = checkVideoSource(call.request, ns::imaging))
		return fault;
	out.open("timg:GetMoveOptionsResponse").open("timg:MoveOptions");
	if (hasFocusSteps(readStyleControls(m_controller.getUIStyleFile()))) {
		out.open("tt:Continuous").open("tt:Speed");
		out.leaf("tt:Min", "-1").leaf("tt:Max", "1");
		out.close().close();
	}
	out.close().close();
	return std::nullopt;
}

Outcome ImagingService::move(const Call &call, XmlWriter &out)
{
	if (Outcome fault = checkVideoSource(call.request, ns::imaging))
		return fault;
	const TiXmlElement *focus = childElement(call.request, ns::imaging, "Focus");
	if (!focus)
		return invalidArgument("no Focus");
	if (!hasFocusSteps(readStyleControls(m_controller.getUIStyleFile())))
		return settingsInvalid("the lens of this video source has no focus motor");
	const TiXmlElement *continuous = childElement(*focus, ns::schema, "Continuous");
	if (!continuous || childElement(*focus, ns::schema, "Absolute")
	    || childElement(*focus, ns::schema, "Relative"))
		return settingsInvalid("only a continuous focus move is offered");
	const std::optional<double> speed = parseFloat(childText(*continuous, ns::schema, "Speed"));
	if (!speed || std::abs(*speed) > 1)
		return settingsInvalid("Continuous/Speed must lie in -1 to 1");
	if (*speed != 0 && m_focus.locked())
		return actionFailed("the lens is locked");
	if (*speed == 0)
		m_focus.stop();
	else if (!m_focus.start(*speed > 0 ? 1 : -1, call.now))
		return actionFailed("the lens did not take the focus step");
	out.empty("timg:MoveResponse", {});
	return std::nullopt;
}

Outcome ImagingService::stop(const Call &call, XmlWriter &out)
{
	if (Outcome fault = checkVideoSource(call.request, ns::imaging))
		return fault;
	m_focus.stop();
	out.empty("timg:StopResponse", {});
	return std::nullopt;
}

Outcome ImagingService::getStatus(const Call &call, XmlWriter &out)
{
	if (Outcome fault = checkVideoSource(call.request, ns::imaging))
		return fault;
	out.open("timg:GetStatusResponse").open("timg:Status");
	if (hasFocusSteps(readStyleControls(m_controller.getUIStyleFile()))) {
		// A locked lens has no position to read.
		const bool locked = m_focus.locked();
		int position = 0;
		const bool read = !locked && m_controller.getFocusValue(position);
		out.open("tt:FocusStatus20");
		out.leaf("tt:Position", numberText(read ? position : 0));
		out.leaf("tt:MoveStatus", !read ? "UNKNOWN" : m_focus.moving() ? "MOVING" : "IDLE");
		if (!read)
			out.leaf("tt:Error",
				 locked ? "the lens is locked"
					: "the focus position cannot be read");
		out.close();
	}
	out.close().close();
	return std::nullopt;
}

Outcome ImagingService::getServiceCapabilities(const Call &, XmlWriter &out)
{
	out.open("timg:GetServiceCapabilitiesResponse");
	writeCapabilities(out);
	out.close();
	return std::nullopt;
}

void ImagingService::writeCapabilities(XmlWriter &out)
{
	const StyleControls controls = readStyleControls(m_controller.getUIStyleFile());
	const bool stabilization = controls.count(kImageStabilizationKey) != 0;
	out.empty("timg:Capabilities",
		  { { "ImageStabilization", stabilization ? "true" : "false" },
		    { "Presets", "false" } });
}

void ImagingService::tick(std::int64_t now)
{
	m_focus.tick(now);
}

} // namespace onvif
