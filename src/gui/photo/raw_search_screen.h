#pragma once
// The Photo Search screen: the drive and its range, the destination and the
// thorough pass, then the search with a thumbnail of every picture carved,
// decoded off the UI thread. A double click opens the picture.

#include <QHash>
#include <QImage>
#include <QPixmap>

#include "gui/signature/carve_screen.h"

class QListWidget;
class QListWidgetItem;
class QLabel;

namespace salvage::gui {

class ThumbnailLoader;

class CRawSearch : public CarveScreen {
    Q_OBJECT
public:
    // The item data of a thumbnail.
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kPictureRole = Qt::UserRole + 1;  // ThumbnailState
    enum ThumbnailState { Decoding = 0, Picture = 1, Placeholder = 2 };

    CRawSearch(app::AppContext& context, app::Prompt& prompt, QWidget* parent = nullptr);
    ~CRawSearch() override;

    QListWidget* thumbnailView() const { return view_; }
    ThumbnailLoader* thumbnails() const { return loader_; }
    // The stock picture of a file the codecs cannot read.
    const QImage& placeholder() const { return placeholder_; }

protected:
    search::signature::DefinitionList passList(search::signature::CarvePassKind pass) override;
    std::size_t itemsShown() const override;
    void addToView(const ReportedFile& file) override;
    void clearView() override;
    const char* clearingNote() const override;
    const char* clearingTitle() const override;

private:
    void showThumbnail(quint64 ticket, const QImage& image);
    void openItem(QListWidgetItem* item);

    ThumbnailLoader* loader_ = nullptr;
    QListWidget* view_ = nullptr;
    QImage placeholder_;
    QPixmap decoding_;
    quint64 nextTicket_ = 0;
    QHash<quint64, QListWidgetItem*> waiting_;
};

}  // namespace salvage::gui
