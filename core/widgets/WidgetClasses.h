#pragma once
// The Qt widget classes that the long window and control headers hold by
// pointer, declared once: a header that only points at a control needs no
// Qt header for it.

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;
