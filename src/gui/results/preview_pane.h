#pragma once
// The preview beside the file list: the selected file as a picture, its
// first lines of text, or a hex view of its first bytes, with the mark the
// list gives it (intact, damaged, deleted, partly overwritten). The bytes
// are read and the picture decoded on the pane's own worker; a newer
// selection cancels the read of the older one, whose result is dropped.

#include <QImage>
#include <QString>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/file_preview_read.h"
#include "common/file_row.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace salvage::gui {

class PreviewPane : public QWidget {
    Q_OBJECT
public:
    // Reads a row's preview on the worker; `cancel` is set when a newer
    // selection came.
    using Reader = std::function<app::FilePreview(const results::FileRow& row, const std::atomic<bool>& cancel)>;

    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;

    // What reads the files; set before the first row.
    void setReader(Reader reader);
    // Shows `row`: its name and mark at once, its contents when read.
    void showRow(const results::FileRow& row);
    // Nothing selected: the pane says how to get a preview.
    void clear();
    // Waits until the worker reads nothing (after clear(): at most the
    // rest of one unit).
    void waitIdle();
    // Cancels a read and waits for the worker to end; nothing is shown
    // after it. Called before what the reader uses goes.
    void shutDown();

    // What is on show, for the screens' tests.
    QLabel* nameLabel() const { return name_; }
    QLabel* markLabel() const { return mark_; }
    QLabel* markIcon() const { return markIcon_; }
    QLabel* noteLabel() const { return note_; }
    QLabel* pictureLabel() const { return picture_; }
    QPlainTextEdit* textView() const { return text_; }
    // The kind shown (Nothing while reading or when nothing is selected).
    app::PreviewKind shownKind() const { return shownKind_; }
    // The name of the file whose contents are on show ("" while none).
    QString shownName() const { return shownName_; }
    // The picture as decoded (before it is fitted to the pane).
    const QImage& picture() const { return image_; }
    bool reading() const;

signals:
    // The contents of the selected file are on show.
    void previewShown();

protected:
    // The picture is fitted anew whenever its label changes size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Job {
        std::uint64_t generation = 0;
        results::FileRow row;
    };
    struct Result {
        app::FilePreview preview;
        QImage picture;  // decoded on the worker for a picture
    };

    void run();
    void present(std::uint64_t generation, const QString& name, Result result);
    void showMessage(const QString& text);
    void fitPicture();

    QLabel* name_ = nullptr;
    QLabel* markIcon_ = nullptr;
    QLabel* mark_ = nullptr;
    QLabel* note_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* picture_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QImage image_;
    app::PreviewKind shownKind_ = app::PreviewKind::Nothing;
    QString shownName_;

    Reader reader_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Job> pending_;
    std::uint64_t generation_ = 0;  // of the latest request (UI thread and worker, under lock_)
    bool busy_ = false;
    bool ending_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

}  // namespace salvage::gui
