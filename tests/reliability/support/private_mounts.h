#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tavrelin::reliability {

// Whether this process may make mounts of its own (root with the mount
// capability, and a kernel that gives it a mount namespace).
bool canUsePrivateMounts();

// Runs `body` in a forked child that has a mount namespace of its own, so
// every mount it makes disappears with it. Returns what `body` returns (its
// problems, empty when none), or a description of how the child failed.
std::string runWithPrivateMounts(const std::function<std::string()>& body,
                                 std::chrono::seconds timeout = std::chrono::seconds(900));

// Mount helpers for use inside such a body; each returns an error text, empty on success.
std::string mountTmpfs(const std::string& at, const std::string& sizeOption);
std::string remountReadOnly(const std::string& at);
std::string bindReadOnly(const std::string& folder);

}  // namespace tavrelin::reliability
