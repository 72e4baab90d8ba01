#pragma once
// The windows of a networked practice's administration: the server
// settings, the add window of a login user and the operation log viewer.

namespace quenlar {

// Puts the kinds "サーバー設定", "サーバーユーザー設定" and "サーバーログ一覧表"
// into the window dispatcher.
void registerServerAdminWindows();

} // namespace quenlar
