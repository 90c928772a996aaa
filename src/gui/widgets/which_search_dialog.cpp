/*
 * Builds the whole dialog in its constructor: a rich text above a Close button, both owned by the
 * dialog through its layout.
 */
#include "gui/widgets/which_search_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/search_advice_texts.h"

namespace salvage::gui {

WhichSearchDialog::WhichSearchDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("whichSearch");
    setWindowTitle(QString::fromLatin1(app::kWhichSearchTitle));
    auto* column = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromStdString(app::whichSearchHtml()));
    text->setObjectName("whichSearchText");
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so it emits rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // The width is fixed first; the height follows the size hint.
    resize(560, sizeHint().height());
}

}  // namespace salvage::gui
