#include "gui/signature/sig_duplicate_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "app/carve_screen_texts.h"
#include "app/mode_layout.h"
#include "app/startup.h"
#include "search/signature/definitions/checked_definitions.h"

namespace salvage::gui {

namespace sig = search::signature;
namespace fsys = std::filesystem;

namespace {

const QColor kFirstFoundBackground(0xFA, 0xF0, 0xE6);
const QColor kCutColour(0xB0, 0x50, 0x00);

}  // namespace

CSigDuplicate::CSigDuplicate(app::AppContext& context, app::Prompt& prompt, SearchMode mode, QWidget* parent)
    : CarveScreen(context, prompt, mode == SearchMode::Video ? SearchMode::Video : SearchMode::Signature,
                  sig::CarveFamily::Multi, parent) {
    setObjectName("CSigDuplicate");
    setWindowTitle(QString::fromStdString(context_.profile.productTitle));
    const QString recoveryMode = QString::fromStdString(app::recoveryModeText(modeName()));

    // Page 1: the extension list beside the destination.
    modeLabel_ = new QLabel(recoveryMode);
    modeLabel_->setObjectName("recoveryMode");
    optionsLayout()->addWidget(modeLabel_);
    extensions_ = new QTreeWidget;
    extensions_->setObjectName("extensionList");
    extensions_->setHeaderLabels({QStringLiteral("Extension"), QStringLiteral("Description")});
    extensions_->setRootIsDecorated(false);
    extensions_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    optionsLayout()->addWidget(extensions_, 1);
    auto* checkRow = new QHBoxLayout;
    checkAll_ = new QPushButton(QStringLiteral("Check All"));
    checkAll_->setObjectName("checkAll");
    uncheckAll_ = new QPushButton(QStringLiteral("Uncheck All"));
    uncheckAll_->setObjectName("uncheckAll");
    for (QPushButton* b : {checkAll_, uncheckAll_}) {
        b->setAutoDefault(false);
        checkRow->addWidget(b);
    }
    checkRow->addStretch(1);
    optionsLayout()->addLayout(checkRow);
    connect(checkAll_, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(uncheckAll_, &QPushButton::clicked, this, [this] { checkAll(false); });

    // Page 2: the types found and the recovered files.
    resultsModeLabel_ = new QLabel(recoveryMode);
    resultsLayout()->insertWidget(0, resultsModeLabel_);
    auto* split = new QSplitter(Qt::Horizontal);
    types_ = new QTreeWidget;
    types_->setObjectName("typeList");
    types_->setHeaderLabels({QStringLiteral("File Types"), QStringLiteral("Files Found")});
    types_->setRootIsDecorated(false);
    types_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    files_ = new QTreeWidget;
    files_->setObjectName("recoveredFiles");
    files_->setHeaderLabels({QStringLiteral("Recovered File"), QStringLiteral("End of file")});
    files_->setRootIsDecorated(false);
    files_->setUniformRowHeights(true);
    files_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    split->addWidget(types_);
    split->addWidget(files_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    resultsLayout()->addWidget(split, 1);
    connect(files_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item) openPath(item->data(FileName, kPathRole).toString().toStdString(), false);
    });
    connect(types_, &QTreeWidget::itemDoubleClicked, this, &CSigDuplicate::openTypeFolder);
}

CSigDuplicate::~CSigDuplicate() { stopAllWorkers(); }

std::string CSigDuplicate::generalFile() const {
    const std::size_t family = mode_ == SearchMode::Video ? 1 : 2;
    return app::definitionFilePath(context_.programFolder, context_.profile.definitionFiles[family * 2]);
}

std::string CSigDuplicate::thoroughFile() const {
    const std::size_t family = mode_ == SearchMode::Video ? 1 : 2;
    return app::definitionFilePath(context_.programFolder, context_.profile.definitionFiles[family * 2 + 1]);
}

void CSigDuplicate::optionsPageShowing() {
    extensions_->clear();
    const sig::ExtensionList list = sig::fillExtensionList(generalFile(), thoroughFile());
    if (!list.load.opened) prompt_.tell(list.load.failure, app::PromptIcon::Warning);
    for (const sig::ExtensionRow& row : list.rows) {
        auto* item = new QTreeWidgetItem(
            QStringList{QString::fromStdString(row.extension), QString::fromStdString(row.description)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
        extensions_->addTopLevelItem(item);
    }
}

void CSigDuplicate::checkAll(bool checked) {
    for (int i = 0; i < extensions_->topLevelItemCount(); ++i)
        extensions_->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::optional<std::string> CSigDuplicate::prepareSearch() {
    checkedRows_.clear();
    types_->clear();
    typeRows_.clear();
    for (int i = 0; i < extensions_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = extensions_->topLevelItem(i);
        sig::ExtensionRow row{item->text(0).toStdString(), item->text(1).toStdString(),
                              item->checkState(0) == Qt::Checked};
        checkedRows_.push_back(row);
        if (!row.checked) continue;
        addTypeRow(QString::fromStdString(sig::extensionKey(row.extension)));
    }
    if (typeRows_.isEmpty()) return std::string(app::msg::SelectExtension);
    sig::DefinitionList& list = context_.definitions.videoSignature;
    list = sig::DefinitionList{};
    const sig::DefinitionLoad load = sig::loadCheckedDefinitions(generalFile(), checkedRows_, list);
    if (!load.opened) return load.failure;
    return std::nullopt;
}

sig::DefinitionList CSigDuplicate::passList(sig::CarvePassKind pass) {
    if (pass == sig::CarvePassKind::General) return context_.definitions.videoSignature;
    // The general records are done with once the thorough pass comes.
    context_.definitions.videoSignature = sig::DefinitionList{};
    sig::DefinitionList thorough;
    sig::loadCheckedDefinitions(thoroughFile(), checkedRows_, thorough);
    return thorough;
}

void CSigDuplicate::addTypeRow(const QString& extension) {
    auto* type = new QTreeWidgetItem(QStringList{extension, QStringLiteral("0")});
    type->setIcon(TypeName, icons_.forFile(QStringLiteral("Sample.") + extension));
    type->setTextAlignment(FilesFound, Qt::AlignRight | Qt::AlignVCenter);
    types_->addTopLevelItem(type);
    typeRows_.insert(extension, type);
}

std::size_t CSigDuplicate::itemsShown() const { return static_cast<std::size_t>(files_->topLevelItemCount()); }

void CSigDuplicate::addToView(const ReportedFile& reported) {
    const sig::CarvedFile& file = reported.file;
    const QString extension = QString::fromStdString(file.extension);
    QIcon icon = icons_.forFile(QString::fromStdString(file.name));
    // A file whose format names a more precise type than its header (a
    // ZIP that is a DOCX) gets a row of its own.
    if (!typeRows_.contains(extension)) addTypeRow(extension);
    if (QTreeWidgetItem* row = typeRows_.value(extension)) {
        const int found = row->text(FilesFound).toInt() + 1;
        row->setText(FilesFound, QString::number(found));
        row->setData(TypeName, kPathRole, QString::fromStdString(file.path));
        if (found == 1) {
            for (int c = 0; c < types_->columnCount(); ++c) row->setBackground(c, kFirstFoundBackground);
            row->setIcon(FilesFound, qApp->style()->standardIcon(QStyle::SP_DialogApplyButton));
        }
        icon = row->icon(TypeName);
    }
    const QString name = QString::fromStdString(file.name);
    auto* item = new QTreeWidgetItem(QStringList{name, QString::fromStdString(app::carvedFileShortText(file))});
    item->setIcon(FileName, icon);
    item->setData(FileName, kPathRole, QString::fromStdString(file.path));
    const QString tip = name + "\n" + QString::fromStdString(app::carvedFileLongText(file));
    item->setToolTip(FileName, tip);
    item->setToolTip(FileEnd, tip);
    if (!app::carvedWhole(file.end)) item->setForeground(FileEnd, kCutColour);
    const int position = files_->topLevelItemCount();
    files_->addTopLevelItem(item);
    if (app::scrollRecoveredFileIntoView(static_cast<std::size_t>(position))) files_->scrollToItem(item);
}

void CSigDuplicate::clearView() { files_->clear(); }

void CSigDuplicate::resultsCleared() {
    types_->clear();
    typeRows_.clear();
    context_.definitions.videoSignature = sig::DefinitionList{};
}

const char* CSigDuplicate::clearingNote() const { return app::msg::FileListClearNote; }
const char* CSigDuplicate::clearingTitle() const { return app::msg::FileListClearing; }

void CSigDuplicate::openTypeFolder(QTreeWidgetItem* row) {
    if (!row) return;
    const QString last = row->data(TypeName, kPathRole).toString();
    if (last.isEmpty()) return;
    const fsys::path folder = fsys::path(last.toStdString()).parent_path();
    std::error_code ec;
    if (!fsys::is_directory(folder, ec)) return;
    openPath(folder.string(), true);
    // A type folder of the thorough pass: its general twin as well.
    const fsys::path pass = folder.parent_path();
    if (pass.filename() == "Omitted" && !searchRunning()) {
        const fsys::path general = pass.parent_path() / "General" / folder.filename();
        if (fsys::is_directory(general, ec)) openPath(general.string(), true);
    }
}

}  // namespace salvage::gui
