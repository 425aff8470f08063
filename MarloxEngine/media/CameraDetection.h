#pragma once
// Which camera wrote a card, recognised from its folder layout, its file names and, for Sony
// cards, the model name in the card's XML files, before any clip is probed. A card is hostile:
// nothing here follows a link, opens anything but a regular file for reading, or waits on a
// FIFO; every file-system error counts as not found. Any thread.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Volume.h"

namespace marlox::CameraDetect {

// Bytes read from the start of each XML file searched for a model name.
inline constexpr std::size_t sonyModelScanBytes = 0x10000;

// The camera whose card layout `folder` holds, or none.
using Detector = std::function<std::optional<CameraInfo>(const std::filesystem::path& folder)>;

// The first answer of `detectors` in their order; none unless `volumePath` names an existing
// folder.
std::optional<CameraInfo> detect(std::string_view volumePath, const std::vector<Detector>& detectors);
std::optional<CameraInfo> detect(std::string_view volumePath);

// Sony, Canon, RED, ARRI, Blackmagic, DJI microphone, DJI, Panasonic, Insta360, GoPro, Apple: the
// first that recognises the card decides.
const std::vector<Detector>& standardDetectors();

// The model named in a Sony root folder's MEDIAPRO.XML or CUEUP.XML, else in its clip sidecars.
std::optional<std::string> sonyModelName(const std::filesystem::path& sonyRoot);
// The model named in the first three (by name) *M01.XML sidecars of the root's clip folder.
std::optional<std::string> sonyClipSidecarModelName(const std::filesystem::path& sonyRoot);
// The first non-empty modelName attribute value in (the start of) an XML document, found by a
// byte scan; bytes that are not UTF-8 come back escaped.
std::optional<std::string> modelNameAttribute(std::string_view xmlBytes);

}  // namespace marlox::CameraDetect
