// The message list with 10,000 messages of mixed kinds at 800 × 900: texts
// with links and mentions, long texts, images, videos and files whose media
// lie in the media cache, voice, rich text, quotes, revoked messages, group
// tips and merged records, each row a full message row.
//
// - BM_FillAndFirstFrame: the model filled and the list's first frame painted
//   (target < 100 ms).
// - BM_ScrollTour: a tour over the whole list, jumping to places spread from
//   the newest row to the oldest and taking 60-px steps at each, each step a
//   scroll, the layout, a synchronous paint of the viewport and the events
//   the step posted (target: p99 < 16 ms); the counters give the median, p99
//   and max of the steps, the most live row widgets during the tour, the
//   resident memory after the first and after a second identical tour (once
//   the decodes and events each tour started are over), and
//   the growth over a third. A step-by-step pass over every row takes far
//   too long for a run of all benchmarks; the tour reaches every part of the
//   list in a fixed number of steps.
#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include "bench_application.h"
#include "bench_report.h"
#include "message_bench_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

using velora::ChatMessage;
using velora::ChatMessageFields;
using velora::bench::cacheMedia;
using velora::bench::percentile;
using velora::bench::settledResidentMb;
using velora::bench::samplePicture;

constexpr int kMessages = 10000;
constexpr int kStep = 60;
// The scroll tour: 20 places from the newest row to the oldest, 40 steps at
// each; measured twice over.
constexpr int kRegions = 20;
constexpr int kStepsPerRegion = 40;
constexpr qint64 kStart = 1'700'000'000;

QList<ChatMessage> mixedMessages() {
    const QImage picture = samplePicture();
    const QString longText = QStringLiteral("这是一段很长的消息，用来测试换行与测量。The quick brown fox jumps over the lazy dog. ")
                                 .repeated(8);
    QList<ChatMessage> list;
    list.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        ChatMessageFields f;
        f.msgId = QStringLiteral("b%1").arg(i);
        f.conversationID = QStringLiteral("group_g1");
        f.timestamp = kStart + i * (i % 7 == 0 ? 400 : 20);
        f.isSelf = i % 3 == 0;
        f.senderID = f.isSelf ? QStringLiteral("alice") : QStringLiteral("bob");
        f.senderNickname = f.isSelf ? QStringLiteral("Alice") : QStringLiteral("Bob");
        f.status = 2;
        f.type = 1;
        switch (i % 13) {
        case 0:
            f.text = QStringLiteral("@Bob 看看这个链接 https://example.com/page?id=%1 还有 www.example.org").arg(i);
            f.atUserList = QStringList{QStringLiteral("bob")};
            break;
        case 1: f.text = longText; break;
        case 2:
            f.type = 3;
            f.imageUrl = QStringLiteral("https://media.invalid/i%1.jpg").arg(i);
            f.imageWidth = 320;
            f.imageHeight = 240;
            cacheMedia(QStringLiteral("images"), f.msgId, *f.imageUrl, f.timestamp, QStringLiteral("jpg"), picture);
            break;
        case 3:
            f.type = 5;
            f.videoUrl = QStringLiteral("https://media.invalid/v%1.mp4").arg(i);
            f.videoCoverUrl = QStringLiteral("https://media.invalid/c%1.jpg").arg(i);
            f.videoDuration = 12;
            f.imageWidth = 320;
            f.imageHeight = 240;
            cacheMedia(QStringLiteral("thumbnails"), f.msgId, *f.videoCoverUrl, f.timestamp, QStringLiteral("jpg"), picture);
            break;
        case 4:
            f.type = 6;
            f.fileName = QStringLiteral("report-%1.pdf").arg(i);
            f.fileSize = 123456;
            f.fileUrl = QStringLiteral("https://media.invalid/f%1.pdf").arg(i);
            break;
        case 5:
            f.type = 4;
            f.audioUrl = QStringLiteral("https://media.invalid/a%1.m4a").arg(i);
            f.audioDuration = 7;
            break;
        case 6: {
            f.type = 2;
            QList<velora::RichTextPiece> pieces;
            velora::RichTextPiece text;
            text.text = QStringLiteral("富文本消息 %1，带有多段文字。").arg(i);
            pieces << text << text;
            f.richTextPieces = pieces;
            break;
        }
        case 7:
            f.text = QStringLiteral("回复上一条");
            f.quoteMessage = velora::QuoteMessage{QStringLiteral("b%1").arg(i - 1), QStringLiteral("被引用的消息"),
                                                  QStringLiteral("Bob"), 1, false};
            break;
        case 8: f.status = 5; f.text = QStringLiteral("revoked"); break;
        case 9:
            f.type = 9;
            f.groupTipsData = velora::GroupTipsMessageData{};
            break;
        case 10:
            f.type = 10;
            f.mergerMessage = velora::MergerMessage{QStringLiteral("聊天记录"),
                                                    {QStringLiteral("Alice: 你好"), QStringLiteral("Bob: 在的")}};
            break;
        default: f.text = QStringLiteral("短消息 %1").arg(i); break;
        }
        list << ChatMessage(f);
    }
    return list;
}

const QList<ChatMessage>& messages() {
    static const QList<ChatMessage> all = mixedMessages();
    return all;
}

// The chat page's list: newest at the bottom, a full row per message.
struct ChatList {
    velora::MessageListModel model{velora::MessageListModel::Order::newestFirst};
    velora::PositionedList list;
    int most = 0;

    ChatList() {
        list.setReversed(true);
        list.setEstimatedHeight([this](int row) { return model.estimatedHeight(row); });
        list.setRowFactory([this](int row) -> QWidget* {
            velora::MessageBubble::Inputs in;
            in.message = model.messageAt(row);
            const ChatMessage* older = model.olderNeighbour(row);
            in.showTime = !older || std::abs(in.message.timestamp() - older->timestamp()) > 299;
            in.ownUserId = QStringLiteral("alice");
            in.groupID = QStringLiteral("group_g1");
            in.selectableText = true;
            in.look = model.look();
            return new velora::MessageBubble(std::move(in));
        });
        list.setModel(&model);
        list.resize(800, 900);
    }
};

void BM_FillAndFirstFrame(benchmark::State& state) {
    const QList<ChatMessage>& all = messages();
    for (auto _ : state) {
        ChatList chat;
        chat.list.show();
        QElapsedTimer t;
        t.start();
        chat.model.setMessages(all);
        chat.list.viewport()->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        state.counters["first_frame_ms"] = ms;
        if (chat.model.messageCount() != kMessages) state.SkipWithError("rows missing");
        if (chat.list.visibleRows().isEmpty()) state.SkipWithError("nothing in view");
        state.PauseTiming();
        chat.list.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillAndFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int mostLiveRows = 0;
int liveRowBound = 0;

void BM_ScrollTour(benchmark::State& state) {
    const QList<ChatMessage>& all = messages();
    for (auto _ : state) {
        ChatList chat;
        chat.list.show();
        chat.model.setMessages(all);
        QCoreApplication::processEvents();
        // A frame ends with the events the step posted, as in the running
        // application; left unhandled they pile up and memory grows.
        const auto frame = [] { QCoreApplication::processEvents(); };
        std::vector<double> jumps;
        std::vector<double> steps =
            velora::bench::regionTour(chat.list, kRegions, kStepsPerRegion, kStep, chat.most, frame, &jumps);
        const double afterFirst = settledResidentMb();
        const std::vector<double> second =
            velora::bench::regionTour(chat.list, kRegions, kStepsPerRegion, kStep, chat.most, frame, &jumps);
        const double afterSecond = settledResidentMb();
        // A third tour tells caches still filling from growth that goes on.
        velora::bench::regionTour(chat.list, kRegions, kStepsPerRegion, kStep, chat.most, frame, &jumps);
        const double afterThird = settledResidentMb();
        steps.insert(steps.end(), second.begin(), second.end());
        double total = 0;
        for (double s : steps) total += s;
        state.SetIterationTime(total / 1000);
        state.counters["steps"] = double(steps.size());
        state.counters["median_ms"] = percentile(steps, 0.5);
        state.counters["p99_ms"] = percentile(steps, 0.99);
        state.counters["max_ms"] = percentile(steps, 1.0);
        state.counters["most_live_rows"] = chat.most;
        state.counters["rss_first_mb"] = afterFirst;
        state.counters["rss_second_mb"] = afterSecond;
        state.counters["rss_growth_mb"] = afterSecond - afterFirst;
        state.counters["rss_third_growth_mb"] = afterThird - afterSecond;
        // However the rows lie, no more of them than this meet the viewport
        // and the overscan on both sides.
        int smallest = INT_MAX;
        for (int row = 0; row < kMessages; ++row) smallest = std::min(smallest, chat.list.rowHeight(row));
        liveRowBound = (chat.list.viewport()->height() + 2 * velora::PositionedList::kDefaultOverscan) /
                           std::max(1, smallest) + 2;
        mostLiveRows = chat.most;
        state.counters["live_row_bound"] = liveRowBound;
        state.counters["jump_max_ms"] = percentile(jumps, 1.0);
        if (chat.list.visibleRows().isEmpty()) state.SkipWithError("nothing in view after the tour");
    }
}
BENCHMARK(BM_ScrollTour)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The media cache goes below a temporary folder of this run.
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", temp.path().toLocal8Bit());
    velora::bench::Application<QApplication> app(argc, argv);
    if (!velora::bench::runBenchmarks(argc, argv,
                                      {{"BM_FillAndFirstFrame", "message list, 10,000 rows: fill and first frame", "real_time", "ms", 100},
                  {"BM_ScrollTour", "message list, 10,000 rows: scroll step median (1,600 steps over the list)", "median_ms", "ms"},
                  {"BM_ScrollTour", "message list, 10,000 rows: scroll step p99 (1,600 steps over the list)", "p99_ms", "ms", 16},
                  {"BM_ScrollTour", "message list, 10,000 rows: scroll step max (1,600 steps over the list)", "max_ms", "ms"},
                  {"BM_ScrollTour", "message list: resident memory growth over a second tour", "rss_growth_mb", "MB", 2}}))
        return 1;
    if (liveRowBound > 0)
        velora::bench::printFigure("message list: most live row widgets (bound: viewport and overscan)", mostLiveRows,
                                   "rows", liveRowBound, true);
    return velora::bench::exitStatus();
}
