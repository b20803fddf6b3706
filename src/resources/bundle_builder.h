// Builds bundle files and the manifest bundle from a source folder, for
// `conch bundle SOURCE OUT`.
//
// Every file "*.bundle.json" below SOURCE describes one bundle; paths in it are
// relative to its own folder:
//
//   {"name": "ui_login",                 // the bundle name, lower case
//    "dependencies": ["common"],         // bundle names (optional)
//    "plainName": false,                 // true: file "ui_login.ab" (typed loads); the
//                                        // name must then be a plain file name
//    "variant": "",                      // optional: file "<md5>.<variant>"
//    "assets": [
//      {"name": "LoginPanel", "type": "GameObject", "file": "panel.json"},
//      {"name": "bg", "type": "Sprite", "file": "bg.png"},          // size read
//      {"name": "hint", "type": "TextAsset", "text": "inline text"},
//      {"name": "Login", "type": "Scene", "file": "login.json"}],
//    "scripts": "lua"}                   // optional: each *.lua below the folder is a
//                                        // TextAsset named by its path without ".lua"
//
// Types: TextAsset, GameObject (a prefab), Sprite, Texture2D (a PNG or JPEG file of
// at most kMaxImageSide pixels a side, its size read from its header; "width" and
// "height", when given, must match it), Material, AudioClip, SpriteAtlas (one
// sprite name a line), Scene. The scripts bundle is the bundle named "lua".
//
// Output: each bundle under its file name (MD5 of the bundle name and ".ab",
// unless plainName), and "ABWorld" holding the manifest "AssetBundleManifest"
// with every bundle's dependencies by file name.
//
// Thread safety: any thread; one build at a time per output folder.
#pragma once

#include <string>
#include <vector>

namespace resources {

struct BuiltBundle {
  std::string name;      // bundle name
  std::string fileName;  // file written in the output folder
  std::size_t assets = 0;
  std::size_t scenes = 0;
};

// Builds every bundle and the manifest bundle; returns the bundles in name
// order. Throws std::runtime_error "failed to build bundles from '<source>':
// <reason>" for a malformed or inconsistent description (unknown type, missing
// file, duplicate bundle name, plainName bundle whose name is no plain file name,
// unknown dependency, dependency cycle, broken prefab or scene, an image that is no
// PNG or JPEG or is larger than the loader takes), before writing
// anything.
std::vector<BuiltBundle> BuildBundles(const std::string& sourceDir, const std::string& outDir);

// The file name a bundle gets.
std::string BundleFileName(const std::string& name, bool plainName, const std::string& variant);

}  // namespace resources
