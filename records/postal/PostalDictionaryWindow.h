#pragma once
// The postal-code dictionary window "郵便辞書" (TYoubin1F): prefectures,
// municipalities and districts in three linked grids, walked by keys and
// heard at each step; a button hands the chosen postcode, address or both
// back to the window that opened it. The logic lives in PostalDictionary.

#include "records/postal/PostalDictionary.h"
#include "records/postal/PostalDictionaryQueries.h"

#include "core/widgets/SpokenWindow.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quenlar {

class TYoubin1F : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TYoubin1F(QWidget *parent = nullptr);
    ~TYoubin1F() override;

    QTableWidget *grid(int tag) const;
    QLineEdit *edit() const { return Edit1; }
    QPushButton *button(int tag) const;
    const postal::PostalDictionary &logic() const { return *m_logic; }

    void ButtonClick(int tag);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;

private:
    bool WMKEYDOWN(QWidget *receiver, QKeyEvent *event);
    void focusEntered(QWidget *now);
    // Puts the logic's cursor of a grid on the cell and shows the grids from
    // that one to the right again.
    void moveCursor(int tag, int row, int column);
    void showGrid(int tag);
    void showFrom(int tag);
    void Grid3GetAlignment();

    std::unique_ptr<postal::PostalDictionaryQueries> m_queries;
    std::unique_ptr<postal::PostalDictionary> m_logic;
    QLabel *Panel3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QTableWidget *Grid1 = nullptr;
    QTableWidget *Grid2 = nullptr;
    QTableWidget *Grid3 = nullptr;
    bool m_showing = false;
    bool m_named = false;   // the window's name said before the first control
};

} // namespace quenlar
