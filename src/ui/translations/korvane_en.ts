<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>TForm1</name>
    <message>
        <source>ここに録画ファイル (.ts, .m2ts) をドロップ、または 開く… (Ctrl+O)</source>
        <translation>Drop a recording (.ts, .m2ts) here, or Open… (Ctrl+O)</translation>
    </message>
    <message>
        <source>書き出す番組(背景色がskyblue)</source>
        <translation>Programme to write (sky-blue row)</translation>
    </message>
    <message>
        <source>出力先フォルダ</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>書き出したファイルを置くフォルダを選びます</source>
        <translation>Choose the folder the written files go to</translation>
    </message>
    <message>
        <source>読み込みサイズ</source>
        <translation>Scan size</translation>
    </message>
    <message>
        <source>×1KB×パケットサイズ</source>
        <translation>× 1 KB × packet size</translation>
    </message>
    <message>
        <source>PAT,PMTをコピーしない</source>
        <translation>Do not copy the PAT and PMT</translation>
    </message>
    <message>
        <source>リードイン上限</source>
        <translation>Lead-in limit</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>開く…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>P解析</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>詳細</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>言語</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>システムの設定に従う</source>
        <translation>As the system is set</translation>
    </message>
    <message>
        <source>バージョン</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>録画ファイルを選んで開きます。複数選ぶと順に解析して書き出します</source>
        <translation>Choose a recording to open; several are analysed and written one after another</translation>
    </message>
    <message>
        <source>録画を解析してカット位置を決めます</source>
        <translation>Analyse the recording and find where to cut it</translation>
    </message>
    <message>
        <source>解析したカット位置から録画を出力先フォルダに書き出します</source>
        <translation>Write the recording from the cut found into the output folder</translation>
    </message>
    <message>
        <source>実行中の解析または書き出しを止めます</source>
        <translation>Stop the running analysis or write</translation>
    </message>
    <message>
        <source>カット</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>音声・解像度の変化</source>
        <translation>Audio and picture-size changes</translation>
    </message>
    <message>
        <source>番組情報</source>
        <translation>Programme schedule</translation>
    </message>
    <message>
        <source>P解析がカット位置を決める方法
音声・解像度の変化: 音声の形式や画面サイズが変わるところ
番組情報: 放送の番組情報 (EIT) にある番組の開始から終了まで。ない録画は音声・解像度の変化</source>
        <translation>How Analyse finds the cut
Audio and picture-size changes: where the audio format or the picture size changes
Programme schedule: from the programme&apos;s start to its end as the broadcast schedule (EIT) gives them; a recording without one is cut by the changes</translation>
    </message>
    <message>
        <source>設定ファイルを書き込めません。
%1</source>
        <translation>Cannot write the settings file.
%1</translation>
    </message>
    <message>
        <source>書き込み中です。中止して閉じますか？</source>
        <translation>A clip is being written. Stop it and close?</translation>
    </message>
    <message>
        <source>録画ファイルを開く</source>
        <translation>Open a recording</translation>
    </message>
    <message>
        <source>出力先フォルダを選ぶ</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>(終了未定)</source>
        <translation>(end not set)</translation>
    </message>
    <message>
        <source>書き出し終了位置</source>
        <translation>Write end position</translation>
    </message>
    <message>
        <source>終端</source>
        <translation>end of file</translation>
    </message>
    <message>
        <source>%1 %2  %3 バイト</source>
        <translation>%1 %2  byte %3</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>End</translation>
    </message>
    <message>
        <source>(未定)</source>
        <translation>(not set)</translation>
    </message>
    <message>
        <source>  %1  %2 バイト</source>
        <translation>  %1  byte %2</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>(番組名なし)</source>
        <translation>(no programme name)</translation>
    </message>
    <message>
        <source>放送</source>
        <translation>On air</translation>
    </message>
    <message>
        <source>ビデオ</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>PMT なし</source>
        <translation>no PMT</translation>
    </message>
    <message>
        <source>録画に番組情報 (EIT) がありません</source>
        <translation>the recording carries no schedule (EIT)</translation>
    </message>
    <message>
        <source>番組の開始時刻が未定です</source>
        <translation>the programme&apos;s start time is not set</translation>
    </message>
    <message>
        <source>録画に時刻情報 (TOT/TDT) がありません</source>
        <translation>the recording carries no time (TOT/TDT)</translation>
    </message>
    <message>
        <source>番組情報を読み込めません</source>
        <translation>the schedule could not be read</translation>
    </message>
    <message>
        <source>番組情報が探索の範囲内に見つかりません</source>
        <translation>the schedule was not found within the part searched</translation>
    </message>
    <message>
        <source>番組情報の探索を中止しました</source>
        <translation>the search for the schedule was stopped</translation>
    </message>
    <message>
        <source>区間 %1 を選択: 音声・解像度の変化でカット</source>
        <translation>Segment %1 chosen: cut by audio and picture-size changes</translation>
    </message>
    <message>
        <source>番組情報でカット: %1</source>
        <translation>Cut by the programme schedule: %1</translation>
    </message>
    <message>
        <source>番組情報なし (%1): 音声・解像度の変化でカット</source>
        <translation>No programme schedule (%1): cut by audio and picture-size changes</translation>
    </message>
    <message>
        <source>番組情報なし: 音声・解像度の変化でカット</source>
        <translation>No schedule: cut by audio and picture-size changes</translation>
    </message>
    <message>
        <source>音声・解像度の変化でカット</source>
        <translation>Cut by audio and picture-size changes</translation>
    </message>
    <message>
        <source>番組が録画の最初から最後まで続いています</source>
        <translation>the programme runs from the recording&apos;s first byte to its last</translation>
    </message>
    <message>
        <source>録画に音声・解像度の変化がありません</source>
        <translation>the recording has no audio or picture-size change</translation>
    </message>
    <message>
        <source>走査した範囲に音声・解像度の変化がありません。ファイルの終わりまで走査していないので、読み込みサイズを大きくすると見つかるかもしれません</source>
        <translation>the part scanned has no audio or picture-size change. The scan stopped before the end of the file: a larger scan size may find one</translation>
    </message>
    <message>
        <source>カットするところがありません: %1</source>
        <translation>Nothing to cut: %1</translation>
    </message>
    <message>
        <source>録画</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>外す</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>選んだ録画を一覧から外します</source>
        <translation>Take the chosen recording off the list</translation>
    </message>
    <message>
        <source>やり直す</source>
        <translation>Run again</translation>
    </message>
    <message>
        <source>選んだ録画をもう一度解析して書き出します</source>
        <translation>Analyse and write the chosen recording again</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>解析できません</source>
        <translation>Cannot analyse</translation>
    </message>
    <message>
        <source>書き出しました: %1</source>
        <translation>Written: %1</translation>
    </message>
    <message>
        <source>待機中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>解析中…</source>
        <translation>Analysing…</translation>
    </message>
    <message>
        <source>書き出し中…</source>
        <translation>Writing…</translation>
    </message>
    <message>
        <source>番組</source>
        <translation>Programme</translation>
    </message>
    <message>
        <source>録画の番組情報にある番組: 選ぶとその番組を番組情報で切り出します</source>
        <translation>The programmes the recording&apos;s schedule announces: choose one to cut it by the schedule</translation>
    </message>
    <message>
        <source>その場で切り詰め…</source>
        <translation>Trim in Place…</translation>
    </message>
    <message>
        <source>録画ファイルそのものから、切り出す範囲の外を削除します (元に戻せません)</source>
        <translation>Delete everything outside the clip from the recording itself (this cannot be undone)</translation>
    </message>
</context>
<context>
    <name>korvane::BoxTexts</name>
    <message>
        <source>出力が終わりました</source>
        <translation>The clip has been written</translation>
    </message>
    <message>
        <source>[MPEG2-TS]ファイルリードエラー</source>
        <translation>[MPEG2-TS] Cannot read the file</translation>
    </message>
    <message>
        <source>begin read error
</source>
        <translation>Cannot read the start of the file
</translation>
    </message>
    <message>
        <source>PAT read err</source>
        <translation>Cannot read the PAT</translation>
    </message>
    <message>
        <source>PMT read err</source>
        <translation>Cannot read the PMT</translation>
    </message>
    <message>
        <source>入力ファイルの読み込みエラー: </source>
        <translation>Cannot read the input file: </translation>
    </message>
    <message>
        <source>PAT NG</source>
        <translation>Cannot write the PAT</translation>
    </message>
    <message>
        <source>PMT NG</source>
        <translation>Cannot write the PMT</translation>
    </message>
    <message>
        <source>出力フォルダの書き込みエラー: </source>
        <translation>Cannot write to the output folder: </translation>
    </message>
    <message>
        <source>出力ファイルの書き込みエラー: </source>
        <translation>Cannot write the output file: </translation>
    </message>
    <message>
        <source>ファイルを開けません: </source>
        <translation>Cannot open the file: </translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>[MPEG2-TS]バッファ確保エラー</source>
        <translation>[MPEG2-TS] Out of memory</translation>
    </message>
    <message>
        <source>buf error
</source>
        <translation>Out of memory
</translation>
    </message>
    <message>
        <source>[MPEG2-TS]ファイルサイズが小さいので処理できません。</source>
        <translation>[MPEG2-TS] The file is too small to analyse.</translation>
    </message>
    <message>
        <source>[MPEG2-TS]Packetサイズリードエラー</source>
        <translation>[MPEG2-TS] No transport stream packet size found</translation>
    </message>
    <message>
        <source>[MPEG2-TS]PATが見つかりません。
</source>
        <translation>[MPEG2-TS] No PAT found.
</translation>
    </message>
    <message>
        <source>[MPEG2-TS]PMT Stream Countが0です。
</source>
        <translation>[MPEG2-TS] The PMT lists no stream.
</translation>
    </message>
    <message>
        <source>AAC out</source>
        <translation>An AAC stream outside the PMT</translation>
    </message>
    <message>
        <source>MPEG2 VIDEOがありません</source>
        <translation>No video found</translation>
    </message>
    <message>
        <source>書き出す位置が解析されていません</source>
        <translation>Nothing to cut: no position to write from</translation>
    </message>
    <message>
        <source>出力ファイルが入力ファイルと同じです</source>
        <translation>The output file is the input file</translation>
    </message>
    <message>
        <source>FILE OUT X</source>
        <translation>Cannot create the output file</translation>
    </message>
    <message>
        <source>入力ファイルが途中で終わっています</source>
        <translation>The input file ends early</translation>
    </message>
    <message>
        <source>バイト</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>解析が終わりました</source>
        <translation>The analysis has finished</translation>
    </message>
    <message>
        <source>注意! 音声の切り替わりを検出できませんでした</source>
        <translation>Caution: no change of audio was found</translation>
    </message>
    <message>
        <source>元ファイルの切り詰めエラー: </source>
        <translation>Cannot trim the recording: </translation>
    </message>
    <message>
        <source>[MPEG2-TS]指定のサービスがPATにありません。
</source>
        <translation>[MPEG2-TS] The chosen service is not in the PAT.
</translation>
    </message>
    <message>
        <source>このファイルシステムでは元ファイルを直接切り詰められません (ファイルは変更していません)</source>
        <translation>This file system cannot trim the recording in place (the file is unchanged)</translation>
    </message>
    <message>
        <source>AAC音声がないのでCMを探せません</source>
        <translation>The recording has no AAC audio to find the commercial breaks by</translation>
    </message>
    <message>
        <source>録画ファイルそのものを切り詰めます。</source>
        <translation>This trims the recording file itself.</translation>
    </message>
    <message>
        <source>開始位置より前と終了位置より後ろは削除され、元に戻せません。よろしいですか？</source>
        <translation>Everything before the start and after the end will be deleted, and this cannot be undone. Continue?</translation>
    </message>
</context>
<context>
    <name>korvane::BreakTexts</name>
    <message>
        <source>CMを除いて書き出す</source>
        <translation>Write Without Commercials</translation>
    </message>
    <message>
        <source>チェックすると、見つかったCMを除いた番組を1つのファイルに書き出します</source>
        <translation>When checked, the programme is written to one file without the commercial breaks found</translation>
    </message>
    <message>
        <source>CMの前後</source>
        <translation>Around the Commercial Break</translation>
    </message>
    <message>
        <source>CM</source>
        <translation>Break</translation>
    </message>
    <message>
        <source>秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>CMの前の番組</source>
        <translation>Programme before the break</translation>
    </message>
    <message>
        <source>CMの始まり</source>
        <translation>Start of the break</translation>
    </message>
    <message>
        <source>CMの終わり</source>
        <translation>End of the break</translation>
    </message>
    <message>
        <source>CMの後の番組</source>
        <translation>Programme after the break</translation>
    </message>
</context>
<context>
    <name>korvane::ProgressText</name>
    <message>
        <source>経過</source>
        <translation>Elapsed</translation>
    </message>
    <message>
        <source>残り</source>
        <translation>left</translation>
    </message>
</context>
<context>
    <name>korvane::ServiceTexts</name>
    <message>
        <source>サービス</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>P解析が追うサービス (PATのprogram_number)。映像のあるサービスが複数あるとき、選ぶとそのサービスで解析し直す</source>
        <translation>The service Analyse follows (the program_number in the PAT). When more than one service has video, choosing another analyses the recording again for it</translation>
    </message>
    <message>
        <source>映像なし</source>
        <translation>no video</translation>
    </message>
</context>
<context>
    <name>korvane::Stages</name>
    <message>
        <source>TS基本情報収集</source>
        <translation>Reading the stream layout</translation>
    </message>
    <message>
        <source>パケット読み込み</source>
        <translation>Reading packets</translation>
    </message>
    <message>
        <source>PAT解析</source>
        <translation>Reading the PAT</translation>
    </message>
    <message>
        <source>PMT解析</source>
        <translation>Reading the PMT</translation>
    </message>
    <message>
        <source>ストリーム解析</source>
        <translation>Scanning the streams</translation>
    </message>
    <message>
        <source>Video情報整理</source>
        <translation>Sorting video records</translation>
    </message>
    <message>
        <source>Audio情報整理</source>
        <translation>Sorting audio records</translation>
    </message>
    <message>
        <source>PMT情報整理</source>
        <translation>Sorting PMT records</translation>
    </message>
    <message>
        <source>Videoリスト出力</source>
        <translation>Listing video records</translation>
    </message>
    <message>
        <source>Audioリスト出力</source>
        <translation>Listing audio records</translation>
    </message>
    <message>
        <source>Audio切り替え解析</source>
        <translation>Finding audio changes</translation>
    </message>
    <message>
        <source>Video切り替え解析</source>
        <translation>Finding picture-size changes</translation>
    </message>
    <message>
        <source>PMT検索</source>
        <translation>Finding the PMT</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>End</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>korvane::StreamTexts</name>
    <message>
        <source>PMT書き出し位置</source>
        <translation>PMT write position</translation>
    </message>
    <message>
        <source>ビデオ書き出し位置</source>
        <translation>Video write position</translation>
    </message>
</context>
<context>
    <name>korvane::ui</name>
    <message>
        <source>使い方: korvane [オプション] [出力先フォルダ] [録画ファイル...]

録画 (MPEG-2 TS) から番組の部分を切り出すウィンドウを開きます。
録画ファイルを 1 つ渡すとすぐに解析します。複数渡すと順に解析して書き出します。
フォルダを渡すとそこが出力先になります。

オプション:
  -h, --help    この説明を表示して終了
  --version     バージョンを表示して終了
  --trace       解析の詳細を標準出力に書く
</source>
        <translation>Usage: korvane [options] [output folder] [recording...]

Opens the window that cuts a recording (MPEG-2 TS) down to its programme.
One recording given is analysed at once; several are analysed and written one after another.
A folder given becomes the output folder.

Options:
  -h, --help    show this help and exit
  --version     show the version and exit
  --trace       write the analysis&apos;s details to standard output
</translation>
    </message>
</context>
<context>
    <name>korvane::ui::CutFramesView</name>
    <message>
        <source>開始前</source>
        <translation>Before start</translation>
    </message>
    <message>
        <source>カット前</source>
        <translation>Before cut</translation>
    </message>
    <message>
        <source>開始後</source>
        <translation>After start</translation>
    </message>
    <message>
        <source>カット後</source>
        <translation>After cut</translation>
    </message>
    <message>
        <source>終了前</source>
        <translation>Before end</translation>
    </message>
    <message>
        <source>終了後</source>
        <translation>After end</translation>
    </message>
    <message>
        <source>画面を読み込み中…</source>
        <translation>Loading pictures…</translation>
    </message>
    <message>
        <source>画面を表示できません</source>
        <translation>Cannot show pictures</translation>
    </message>
    <message>
        <source>開始位置の前の最後の画面</source>
        <translation>Last picture before the start</translation>
    </message>
    <message>
        <source>カット前の最後の画面</source>
        <translation>Last picture before the cut</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>表示できません</source>
        <translation>cannot show</translation>
    </message>
    <message>
        <source>書き出す最初の画面</source>
        <translation>First picture written</translation>
    </message>
    <message>
        <source>カット後の最初の画面</source>
        <translation>First picture after the cut</translation>
    </message>
    <message>
        <source>書き出す最後の画面</source>
        <translation>Last picture written</translation>
    </message>
    <message>
        <source>終了位置からの最初の画面 (書き出さない)</source>
        <translation>First picture from the end (not written)</translation>
    </message>
</context>
<context>
    <name>korvane::ui::FormDialogs</name>
    <message>
        <source>録画ファイル</source>
        <translation>Recordings</translation>
    </message>
    <message>
        <source>すべてのファイル</source>
        <translation>All files</translation>
    </message>
</context>
<context>
    <name>korvane::ui::TimelineStrip</name>
    <message>
        <source>リードイン</source>
        <translation>Lead-in</translation>
    </message>
    <message>
        <source>%1 バイト</source>
        <translation>byte %1</translation>
    </message>
    <message>
        <source>カット位置</source>
        <translation>Cut position</translation>
    </message>
    <message>
        <source>終了位置</source>
        <translation>End position</translation>
    </message>
    <message>
        <source>解析範囲外
%1 バイト</source>
        <translation>Not analysed
byte %1</translation>
    </message>
    <message>
        <source>番組</source>
        <translation>Programme</translation>
    </message>
    <message>
        <source>カット</source>
        <translation>Cut</translation>
    </message>
</context>
</TS>
