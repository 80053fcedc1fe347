<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>nrflash</name>
    <message>
        <source>--&gt; 欢迎使用Korvane科技下载工具！</source>
        <translation>--&gt; Welcome to the Korvane download tool!</translation>
    </message>
    <message>
        <source>--&gt; ISP模式！ 此模式可下载程序到目标芯片，请连接串口线！</source>
        <translation>--&gt; ISP mode: programs the target chip over the serial line; connect the serial cable!</translation>
    </message>
    <message>
        <source>--&gt; 烧录器模式！ 此模式可以下载烧录文件到烧录器，请连接USB线！</source>
        <translation>--&gt; Programmer mode: stores the image in the offline programmer; connect the USB cable!</translation>
    </message>
    <message>
        <source>--&gt; 触摸开发调试模式!</source>
        <translation>--&gt; Touch debug mode!</translation>
    </message>
    <message>
        <source>--&gt; 注意事项：</source>
        <translation>--&gt; Notes:</translation>
    </message>
    <message>
        <source>--&gt; 1.触摸开发调试功能须配合下载仿真器同时使用，下载仿真器连接触摸板！</source>
        <translation>--&gt; 1. Touch debugging works through the download emulator; connect it to the touch board!</translation>
    </message>
    <message>
        <source>--&gt; 2.调试界面中，“差值”=“基准值”-“当前值”，当“差值”大于“门限值”时，触摸键触发。</source>
        <translation>--&gt; 2. In the table, &quot;Difference&quot; = &quot;Base&quot; - &quot;Current&quot;; a key is touched when &quot;Difference&quot; exceeds &quot;Threshold&quot;.</translation>
    </message>
    <message>
        <source>--&gt; 3.鼠标双击对应通道“门限值”单元格，可在线设置门限值，设置完后按“Enter”可确认。</source>
        <translation>--&gt; 3. Double-click a channel&apos;s &quot;Threshold&quot; cell to set it live; press &quot;Enter&quot; to confirm.</translation>
    </message>
    <message>
        <source>--&gt; 4.点击“保存”可导出灵敏度配置参数，导出后可直接拷贝到程序中。</source>
        <translation>--&gt; 4. Click &quot;Save&quot; to export the sensitivity settings, ready to copy into the program.</translation>
    </message>
    <message>
        <source>--&gt; 连续编程：合格 %1 片，失败 %2 片</source>
        <translation>--&gt; Continuous programming: %1 passed, %2 failed</translation>
    </message>
    <message>
        <source>请拖拽HEX/BIN 文件！</source>
        <translation>Please drop a HEX/BIN file!</translation>
    </message>
    <message>
        <source>--&gt;串口关闭!</source>
        <translation>--&gt; Serial port closed!</translation>
    </message>
    <message>
        <source>请先选择文件</source>
        <translation>Please choose a file first</translation>
    </message>
    <message>
        <source>请先选择要校验的程序文件</source>
        <translation>Please choose the program file to verify first</translation>
    </message>
    <message>
        <source>--&gt; 加载程序目录：%1</source>
        <translation>--&gt; Loader folder: %1</translation>
    </message>
    <message>
        <source>--&gt; 使用内置加载程序</source>
        <translation>--&gt; Using the built-in loaders</translation>
    </message>
    <message>
        <source>请设置烧录最大次数</source>
        <translation>Please set the maximum burn count</translation>
    </message>
    <message>
        <source>还没有选择文件</source>
        <translation>No file chosen yet</translation>
    </message>
    <message>
        <source>--&gt; 烧录器连接成功...</source>
        <translation>--&gt; Programmer connected...</translation>
    </message>
    <message>
        <source>--&gt; 烧录器断开连接...</source>
        <translation>--&gt; Programmer disconnected...</translation>
    </message>
    <message>
        <source>--&gt; usb转串口插上...</source>
        <translation>--&gt; USB serial adapter plugged in...</translation>
    </message>
    <message>
        <source>--&gt; usb转串口拔出...</source>
        <translation>--&gt; USB serial adapter unplugged...</translation>
    </message>
    <message>
        <source>--&gt; 程序文件装载成功，校验码为：%1 </source>
        <translation>--&gt; Program file loaded, checksum: %1 </translation>
    </message>
    <message>
        <source>程序文件太大，超出芯片FLASH容量!</source>
        <translation>The program file is too big for the chip&apos;s flash!</translation>
    </message>
    <message>
        <source>--&gt; 程序文件太大，超出芯片FLASH容量! </source>
        <translation>--&gt; The program file is too big for the chip&apos;s flash! </translation>
    </message>
    <message>
        <source>读取文件出错!</source>
        <translation>Error reading the file!</translation>
    </message>
    <message>
        <source>HEX文件缺少结束记录!</source>
        <translation>The HEX file has no end record!</translation>
    </message>
    <message>
        <source>程序文件为空!</source>
        <translation>The program file is empty!</translation>
    </message>
    <message>
        <source> 校验码：%1</source>
        <translation> Checksum: %1</translation>
    </message>
    <message>
        <source> 文件大小：%1 KB</source>
        <translation> File size: %1 KB</translation>
    </message>
    <message>
        <source>记录不完整</source>
        <translation>has an incomplete record</translation>
    </message>
    <message>
        <source>含有非十六进制字符</source>
        <translation>has a non-hex character</translation>
    </message>
    <message>
        <source>记录校验和错误</source>
        <translation>has a bad record checksum</translation>
    </message>
    <message>
        <source>记录长度错误</source>
        <translation>has a bad record length</translation>
    </message>
    <message>
        <source>记录类型未知</source>
        <translation>has an unknown record type</translation>
    </message>
    <message>
        <source>HEX文件第%1行%2!</source>
        <translation>HEX file line %1 %2!</translation>
    </message>
    <message>
        <source>--&gt; 加载程序：%1</source>
        <translation>--&gt; Loader: %1</translation>
    </message>
    <message>
        <source>--&gt; 下载目标文件到下载器...</source>
        <translation>--&gt; Sending the target file to the downloader...</translation>
    </message>
    <message>
        <source>--&gt; 正在写入目标芯片...</source>
        <translation>--&gt; Writing the target chip...</translation>
    </message>
    <message>
        <source>--&gt; 写目标芯片完成！</source>
        <translation>--&gt; Target chip written!</translation>
    </message>
    <message>
        <source>--&gt; 擦除PAGE... </source>
        <translation>--&gt; Erasing page... </translation>
    </message>
    <message>
        <source>--&gt; 重写次数过多!</source>
        <translation>--&gt; Too many rewrites!</translation>
    </message>
    <message>
        <source>--&gt; 发生错误，正重写...</source>
        <translation>--&gt; An error occurred, rewriting...</translation>
    </message>
    <message>
        <source>--&gt;  擦除xdata失败!</source>
        <translation>--&gt; Erasing xdata failed!</translation>
    </message>
    <message>
        <source>--&gt;  擦除flash...</source>
        <translation>--&gt; Loader sent, erasing flash...</translation>
    </message>
    <message>
        <source>--&gt; 下载已完成，准备写入目标芯片！</source>
        <translation>--&gt; Download complete, ready to write the target chip!</translation>
    </message>
    <message>
        <source>--&gt; 正在检测目标芯片...</source>
        <translation>--&gt; Detecting the target chip...</translation>
    </message>
    <message>
        <source>--&gt; 没有检测到目标芯片， 请检查硬件连接！</source>
        <translation>--&gt; No target chip detected, check the hardware connection!</translation>
    </message>
    <message>
        <source>--&gt; 目标文件已下载到下载器，可用下载器进行脱机烧录！</source>
        <translation>--&gt; The target file is stored in the downloader; it can program chips offline!</translation>
    </message>
    <message>
        <source>--&gt; 已连接到目标芯片！</source>
        <translation>--&gt; Connected to the target chip!</translation>
    </message>
    <message>
        <source>--&gt; 正在擦除目标芯片...</source>
        <translation>--&gt; Erasing the target chip...</translation>
    </message>
    <message>
        <source>--&gt; 芯片型号不匹配， 请重新选择！</source>
        <translation>--&gt; Chip model mismatch, choose again!</translation>
    </message>
    <message>
        <source>--&gt; 写目标芯片出错， 请重试！</source>
        <translation>--&gt; Error writing the target chip, try again!</translation>
    </message>
    <message>
        <source>--&gt; 写目标芯片完成！耗时：%1秒</source>
        <translation>--&gt; Target chip written! Time: %1 s</translation>
    </message>
    <message>
        <source>--&gt; 目标板的电源没有断开，请断开后再重试！</source>
        <translation>--&gt; The target board is still powered; switch it off and try again!</translation>
    </message>
    <message>
        <source>--&gt; 请给目标板上电！</source>
        <translation>--&gt; Please power the target board!</translation>
    </message>
    <message>
        <source>--&gt; 目标文件校验码和芯片程序校验码一致，校验成功！耗时：%1秒！</source>
        <translation>--&gt; The file&apos;s and the chip&apos;s checksums match, verify passed! Time: %1 s!</translation>
    </message>
    <message>
        <source>--&gt; 目标文件校验码和芯片程序校验码不一致， 校验失败！</source>
        <translation>--&gt; The file&apos;s and the chip&apos;s checksums differ, verify failed!</translation>
    </message>
    <message>
        <source>--&gt; 没有检测到目标芯片,请检查硬件连接！</source>
        <translation>--&gt; No target chip detected, check the hardware connection!</translation>
    </message>
    <message>
        <source>--&gt; 芯片型号不匹配，请重新选择！</source>
        <translation>--&gt; Chip model mismatch, choose again!</translation>
    </message>
    <message>
        <source>--&gt; 已连接到目标芯片，正在校验...</source>
        <translation>--&gt; Connected to the target chip, verifying...</translation>
    </message>
    <message>
        <source>--&gt; 正在同步中...</source>
        <translation>--&gt; Synchronizing...</translation>
    </message>
    <message>
        <source>--&gt; 正在擦除目标芯片... </source>
        <translation>--&gt; Waiting for the erase to finish...</translation>
    </message>
    <message>
        <source>--&gt; 结束升级，耗时：%1秒</source>
        <translation>--&gt; Programming finished in %1 s</translation>
    </message>
    <message>
        <source>--&gt; 停止升级!</source>
        <translation>--&gt; Operation stopped!</translation>
    </message>
    <message>
        <source>--&gt; 操作已被用户取消!</source>
        <translation>--&gt; Cancelled by the user!</translation>
    </message>
    <message>
        <source>--&gt; 芯片无应答，超时!</source>
        <translation>--&gt; The chip does not answer (timed out)!</translation>
    </message>
    <message>
        <source>--&gt; 已连接到下载器！</source>
        <translation>--&gt; Connected to the downloader!</translation>
    </message>
    <message>
        <source>--&gt; 已连接目标芯片！</source>
        <translation>--&gt; Connected to the target chip!</translation>
    </message>
    <message>
        <source>--&gt; 波特率索引无效!</source>
        <translation>--&gt; The chosen baud rate is not supported!</translation>
    </message>
    <message>
        <source>--&gt; 波特率测试出错!</source>
        <translation>--&gt; The baud rate test failed!</translation>
    </message>
    <message>
        <source>--&gt; 正在进行校验...</source>
        <translation>--&gt; Verifying...</translation>
    </message>
    <message>
        <source>--&gt; 核对 MCU 型号... </source>
        <translation>--&gt; Checking the MCU model... </translation>
    </message>
    <message>
        <source>--&gt;  擦除Flash失败!</source>
        <translation>--&gt; Erasing flash failed!</translation>
    </message>
    <message>
        <source>内置 %1</source>
        <translation>built-in %1</translation>
    </message>
    <message>
        <source>系列%1的芯片没有加载程序!</source>
        <translation>There is no loader for series %1 chips!</translation>
    </message>
    <message>
        <source>加载程序目录不存在：%1</source>
        <translation>The loader folder does not exist: %1</translation>
    </message>
    <message>
        <source>加载程序文件不存在：%1</source>
        <translation>The loader file does not exist: %1</translation>
    </message>
    <message>
        <source>读取加载程序文件出错：%1</source>
        <translation>Error reading the loader file: %1</translation>
    </message>
    <message>
        <source>加载程序文件大小不对：%1 有 %2 字节，系列%3的加载程序须为 %4 字节!</source>
        <translation>Wrong loader file size: %1 is %2 B, a series %3 loader must be %4 B!</translation>
    </message>
    <message>
        <source>--&gt; 未检测到烧录器， 请检查烧录器是否已连接电脑！</source>
        <translation>--&gt; No programmer found, check that it is connected to the computer!</translation>
    </message>
    <message>
        <source>无法打开通信端口</source>
        <translation>Cannot open the communication port</translation>
    </message>
    <message>
        <source>初始化失败!</source>
        <translation>Initialization failed!</translation>
    </message>
    <message numerus="yes">
        <source>--&gt; ISP模式下烧录器的 %n 个较早的报告已丢弃</source>
        <translation>
            <numerusform>--&gt; %n earlier programmer report dropped while in ISP mode</numerusform>
            <numerusform>--&gt; %n earlier programmer reports dropped while in ISP mode</numerusform>
        </translation>
    </message>
    <message>
        <source>--&gt; 烧录器断开连接，下载失败!</source>
        <translation>--&gt; Programmer disconnected, download failed!</translation>
    </message>
    <message>
        <source>--&gt; 烧录器无应答!</source>
        <translation>--&gt; The programmer does not answer!</translation>
    </message>
    <message>
        <source>--&gt; 升级开始</source>
        <translation>--&gt; Download to the programmer started</translation>
    </message>
    <message>
        <source>--&gt; 发送mcu型号</source>
        <translation>--&gt; Sending the MCU model</translation>
    </message>
    <message>
        <source>--&gt; 烧录器不支持该芯片型号!</source>
        <translation>--&gt; The programmer does not support this chip model!</translation>
    </message>
    <message>
        <source>--&gt; 获取FlashID</source>
        <translation>--&gt; Reading the flash ID</translation>
    </message>
    <message>
        <source>--&gt; 设置长度</source>
        <translation>--&gt; Setting the length</translation>
    </message>
    <message>
        <source>--&gt; 正在发送数据</source>
        <translation>--&gt; Sending data</translation>
    </message>
    <message>
        <source>--&gt; 获取校验码</source>
        <translation>--&gt; Reading the checksum</translation>
    </message>
    <message>
        <source>--&gt; 校验码错误，下载失败!</source>
        <translation>--&gt; Checksum mismatch, download failed!</translation>
    </message>
    <message>
        <source>--&gt; 校验成功</source>
        <translation>--&gt; Checksum matches</translation>
    </message>
    <message>
        <source>--&gt; 烧录成功!</source>
        <translation>--&gt; Image stored in the programmer!</translation>
    </message>
    <message>
        <source>--&gt; 芯片1：开始同步</source>
        <translation>--&gt; Chip 1: synchronizing</translation>
    </message>
    <message>
        <source>--&gt; 芯片2：开始同步</source>
        <translation>--&gt; Chip 2: synchronizing</translation>
    </message>
    <message>
        <source>--&gt; 数据发送完成</source>
        <translation>--&gt; Data sent</translation>
    </message>
    <message>
        <source>--&gt; 芯片1：出错!</source>
        <translation>--&gt; Chip 1: error!</translation>
    </message>
    <message>
        <source>--&gt; 芯片1：写flash</source>
        <translation>--&gt; Chip 1: writing flash</translation>
    </message>
    <message>
        <source>--&gt; 芯片1：校验内部晶振</source>
        <translation>--&gt; Chip 1: checking the internal oscillator</translation>
    </message>
    <message>
        <source>--&gt; 芯片1：烧录完成</source>
        <translation>--&gt; Chip 1: programmed</translation>
    </message>
    <message>
        <source>--&gt; 芯片1：擦除flash</source>
        <translation>--&gt; Chip 1: erasing flash</translation>
    </message>
    <message>
        <source>--&gt; 芯片2：出错</source>
        <translation>--&gt; Chip 2: error</translation>
    </message>
    <message>
        <source>--&gt; 芯片2：写flash</source>
        <translation>--&gt; Chip 2: writing flash</translation>
    </message>
    <message>
        <source>--&gt; 芯片2：校验内部晶振</source>
        <translation>--&gt; Chip 2: checking the internal oscillator</translation>
    </message>
    <message>
        <source>--&gt; 芯片2：烧录完成</source>
        <translation>--&gt; Chip 2: programmed</translation>
    </message>
    <message>
        <source>--&gt; 芯片2：擦除flash</source>
        <translation>--&gt; Chip 2: erasing flash</translation>
    </message>
    <message>
        <source>串口打开失败</source>
        <translation>Cannot open the serial port</translation>
    </message>
    <message>
        <source>不是串口</source>
        <translation>not a serial port</translation>
    </message>
    <message>
        <source>不是串口（%1）</source>
        <translation>not a serial port (%1)</translation>
    </message>
    <message>
        <source>串口正被其他程序使用</source>
        <translation>in use by another program</translation>
    </message>
    <message>
        <source>%1，请将当前用户加入 dialout 组（sudo usermod -aG dialout $USER）后重新登录</source>
        <translation>%1; add the user to the dialout group (sudo usermod -aG dialout $USER), then log in again</translation>
    </message>
    <message>
        <source>串口通信出错</source>
        <translation>Serial communication error</translation>
    </message>
    <message>
        <source>串口驱动出现问题，请拔插串口...</source>
        <translation>The serial driver has a problem; unplug the adapter and plug it in again...</translation>
    </message>
    <message>
        <source>--&gt;正在退出连接...</source>
        <translation>--&gt; Disconnecting...</translation>
    </message>
    <message>
        <source>--&gt;串口已打开，正在连接调试板...</source>
        <translation>--&gt; Serial port open, connecting to the debug board...</translation>
    </message>
    <message>
        <source>--&gt;灵敏度配置参数导出失败：%1</source>
        <translation>--&gt; Exporting the sensitivity settings failed: %1</translation>
    </message>
    <message>
        <source>无法写入文件 %1</source>
        <translation>Cannot write the file %1</translation>
    </message>
    <message>
        <source>无法写入文件 %1
%2</source>
        <translation>Cannot write the file %1
%2</translation>
    </message>
    <message>
        <source>--&gt;灵敏度配置参数已导出：%1</source>
        <translation>--&gt; Sensitivity settings exported: %1</translation>
    </message>
    <message>
        <source>--&gt;调试板无应答，请检查连接后断开重试！</source>
        <translation>--&gt; The debug board does not answer; check the connection, disconnect and retry!</translation>
    </message>
    <message>
        <source>--&gt;目标芯片无应答，请检查连接后断开重试！</source>
        <translation>--&gt; The target chip does not answer; check the connection, disconnect and retry!</translation>
    </message>
    <message>
        <source>--&gt;已连接调试板，正在连接目标芯片...</source>
        <translation>--&gt; Debug board connected, connecting to the target chip...</translation>
    </message>
    <message>
        <source>--&gt;已连接目标芯片,正在读取数据...</source>
        <translation>--&gt; Target chip connected, reading data...</translation>
    </message>
    <message>
        <source>--&gt;无法连接目标芯片，请检查硬件连接或应用软件设置！</source>
        <translation>--&gt; Cannot connect to the target chip; check the hardware or the application settings!</translation>
    </message>
    <message>
        <source>--&gt;连接已断开,串口关闭!</source>
        <translation>--&gt; Disconnected, serial port closed!</translation>
    </message>
    <message>
        <source>触摸通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>当前值</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>基准值</source>
        <translation>Base</translation>
    </message>
    <message>
        <source>差值</source>
        <translation>Difference</translation>
    </message>
    <message>
        <source>门限值</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>--&gt; 写入建议门限：%1</source>
        <translation>--&gt; Writing the suggested thresholds: %1</translation>
    </message>
    <message>
        <source>--&gt; 门限已确认：%1</source>
        <translation>--&gt; Thresholds confirmed: %1</translation>
    </message>
    <message>
        <source>--&gt; 门限未确认：%1</source>
        <translation>--&gt; Thresholds not confirmed: %1</translation>
    </message>
    <message>
        <source>--&gt; 录制已停止：%1</source>
        <translation>--&gt; Recording stopped: %1</translation>
    </message>
    <message>
        <source>--&gt; 开始录制：%1</source>
        <translation>--&gt; Recording: %1</translation>
    </message>
    <message>
        <source>--&gt; 曲线数据导出失败：%1</source>
        <translation>--&gt; Exporting the curve data failed: %1</translation>
    </message>
    <message>
        <source>--&gt; 曲线数据已导出：%1</source>
        <translation>--&gt; Curve data exported: %1</translation>
    </message>
    <message>
        <source>请先断开连接，再回放会话</source>
        <translation>Disconnect first, then replay the session</translation>
    </message>
    <message>
        <source>--&gt; 回放文件无法使用：%1</source>
        <translation>--&gt; The replay file cannot be used: %1</translation>
    </message>
    <message>
        <source>回放文件无法使用：%1
%2%3</source>
        <translation>The replay file cannot be used: %1
%2%3</translation>
    </message>
    <message>
        <source>--&gt; 回放会话：%1</source>
        <translation>--&gt; Replaying the session: %1</translation>
    </message>
    <message>
        <source>--&gt; 回放已停止</source>
        <translation>--&gt; Replay stopped</translation>
    </message>
    <message>
        <source>--&gt;录制文件写入失败，录制已停止：%1</source>
        <translation>--&gt; Writing the recording failed, recording stopped: %1</translation>
    </message>
    <message>
        <source>nrflash NR7QKM 下载工具 V%1</source>
        <translation>nrflash NR7QKM download tool V%1</translation>
    </message>
    <message numerus="yes">
        <source>--&gt; 回放结束，共 %n 次轮询</source>
        <translation>
            <numerusform>--&gt; Replay finished, %n poll</numerusform>
            <numerusform>--&gt; Replay finished, %n polls</numerusform>
        </translation>
    </message>
    <message>
        <source>触摸</source>
        <translation>touched</translation>
    </message>
    <message>
        <source>--&gt; 连续编程不写入序列号</source>
        <translation>--&gt; Continuous programming writes no serial numbers</translation>
    </message>
    <message>
        <source>--&gt; 连续编程写入序列号：地址 0x%1，%2 字节，%3，计数文件 %4</source>
        <translation>--&gt; Continuous programming writes serial numbers: address 0x%1, %2 bytes, %3, counter file %4</translation>
    </message>
    <message>
        <source>--&gt; 序列号：%1</source>
        <translation>--&gt; Serial number: %1</translation>
    </message>
    <message>
        <source>序列号：%1</source>
        <translation>Serial numbers: %1</translation>
    </message>
</context>
<context>
    <name>nrflash::CDeviceProgramDlg</name>
    <message>
        <source>烧录器软件下载</source>
        <translation>Programmer</translation>
    </message>
    <message>
        <source>芯片型号</source>
        <translation>Chip model</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>下载(&amp;D)</source>
        <translation>&amp;Download</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>烧录数量限制(&amp;L)</source>
        <translation>Burn &amp;limit</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>把程序和芯片型号存入烧录器</source>
        <translation>Stores the program and the chip model in the programmer</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>停止向烧录器下载</source>
        <translation>Stops the download to the programmer</translation>
    </message>
    <message>
        <source>烧录数量限制</source>
        <translation>Burn limit</translation>
    </message>
    <message>
        <source>限制烧录器可烧录的芯片数</source>
        <translation>Limits how many chips the programmer may burn</translation>
    </message>
    <message>
        <source>烧录数量</source>
        <translation>Burn count</translation>
    </message>
    <message>
        <source>最多八位数字</source>
        <translation>Up to eight digits</translation>
    </message>
</context>
<context>
    <name>nrflash::CHexEditBase</name>
    <message>
        <source>偏移 0x%1：0x%2</source>
        <translation>Offset 0x%1: 0x%2</translation>
    </message>
</context>
<context>
    <name>nrflash::CRichEditCtrlEx</name>
    <message>
        <source>撤销(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>剪切(&amp;X)</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>粘贴(&amp;P)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>全部选择(&amp;A)</source>
        <translation>Select &amp;all</translation>
    </message>
    <message>
        <source>字体选择(&amp;F)</source>
        <translation>&amp;Font...</translation>
    </message>
    <message>
        <source>清屏(&amp;T)</source>
        <translation>Clear &amp;log</translation>
    </message>
</context>
<context>
    <name>nrflash::CTouchModeDlg</name>
    <message>
        <source>触摸开发调试</source>
        <translation>Touch debug</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>触摸调试板的串口，可输入路径</source>
        <translation>The touch debug board&apos;s serial port; a path may be typed</translation>
    </message>
    <message>
        <source>调试板与目标芯片通信的波特率</source>
        <translation>Baud rate between the debug board and the target chip</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>连接(&amp;O)</source>
        <translation>C&amp;onnect</translation>
    </message>
    <message>
        <source>运行(&amp;R)</source>
        <translation>&amp;Run</translation>
    </message>
    <message>
        <source>停止(&amp;T)</source>
        <translation>S&amp;top</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>运行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>继续刷新通道数据</source>
        <translation>Resumes refreshing the channel values</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>冻结通道表</source>
        <translation>Freezes the channel table</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>把门限值导出为 Touchconfig.TXT</source>
        <translation>Exports the thresholds as Touchconfig.TXT</translation>
    </message>
    <message>
        <source>连接失败(&amp;O)</source>
        <translation>Retry c&amp;onnection</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection failed, retry</translation>
    </message>
    <message>
        <source>断开连接(&amp;O)</source>
        <translation>Disc&amp;onnect</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>连接或断开触摸调试板</source>
        <translation>Connects to or disconnects from the touch debug board</translation>
    </message>
</context>
<context>
    <name>nrflash::CUpdataModeDlg</name>
    <message>
        <source>ISP 软件下载</source>
        <translation>ISP download</translation>
    </message>
    <message>
        <source>芯片型号</source>
        <translation>Chip model</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>串口设备，可输入路径</source>
        <translation>The serial device; a path may be typed</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>编程时的波特率，AUTO 为自动</source>
        <translation>Baud rate for programming; AUTO picks it</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>编程(&amp;P)</source>
        <translation>&amp;Program</translation>
    </message>
    <message>
        <source>校验(&amp;V)</source>
        <translation>&amp;Verify</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>连续编程(&amp;N)</source>
        <translation>Auto-&amp;next</translation>
    </message>
    <message>
        <source>编程</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>把装载的程序写入目标芯片</source>
        <translation>Writes the loaded program into the target chip</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>比较目标芯片与装载的程序</source>
        <translation>Compares the target chip with the loaded program</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>停止正在进行的操作</source>
        <translation>Stops the running operation</translation>
    </message>
    <message>
        <source>连续编程</source>
        <translation>Continuous programming</translation>
    </message>
    <message>
        <source>一片编完立即等待下一片</source>
        <translation>Waits for the next chip as soon as one is written</translation>
    </message>
    <message>
        <source>下一个序列号：%1</source>
        <translation>Next serial number: %1</translation>
    </message>
</context>
<context>
    <name>nrflash::CVX81KX_UPGRADEDlg</name>
    <message>
        <source>芯片型号选择  </source>
        <translation>Chip model  </translation>
    </message>
    <message>
        <source>ISP软件下载  </source>
        <translation>ISP download  </translation>
    </message>
    <message>
        <source>烧录器软件下载 </source>
        <translation>Programmer </translation>
    </message>
    <message>
        <source>触摸开发调试 </source>
        <translation>Touch debug </translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>装载的程序文件</source>
        <translation>The loaded program file</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>选择要装载的 HEX 或 BIN 文件</source>
        <translation>Chooses the HEX or BIN file to load</translation>
    </message>
    <message>
        <source>写缓存区</source>
        <translation>Write buffer</translation>
    </message>
    <message>
        <source>装载的程序，十六进制</source>
        <translation>The loaded program, in hex</translation>
    </message>
    <message>
        <source>各通道的当前值、基准值、差值和门限值；双击门限值可修改</source>
        <translation>Current, base, difference and threshold of each channel; double-click a threshold to change it</translation>
    </message>
    <message>
        <source>校验码：00000000</source>
        <translation>Checksum: 00000000</translation>
    </message>
    <message>
        <source>单击复制校验码</source>
        <translation>Click to copy the checksum</translation>
    </message>
    <message>
        <source>文件大小：</source>
        <translation>File size:</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>每一步操作的记录</source>
        <translation>Every step of the operations</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>当前操作的进度</source>
        <translation>Progress of the running operation</translation>
    </message>
    <message>
        <source>模拟设备</source>
        <translation>Simulated devices</translation>
    </message>
    <message>
        <source>插入串口 %1</source>
        <translation>Plug in serial %1</translation>
    </message>
    <message>
        <source>拔出串口 %1</source>
        <translation>Unplug serial %1</translation>
    </message>
    <message>
        <source>插入烧录器</source>
        <translation>Plug in the programmer</translation>
    </message>
    <message>
        <source>拔出烧录器</source>
        <translation>Unplug the programmer</translation>
    </message>
    <message>
        <source>加载程序</source>
        <translation>Loaders</translation>
    </message>
    <message>
        <source>内置加载程序</source>
        <translation>Built-in loaders</translation>
    </message>
    <message>
        <source>加载程序目录...</source>
        <translation>Loader folder...</translation>
    </message>
    <message>
        <source>加载程序目录：%1</source>
        <translation>Loader folder: %1</translation>
    </message>
    <message>
        <source>触摸调试页</source>
        <translation>Touch debug pages</translation>
    </message>
    <message>
        <source>通道表</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Graph</translation>
    </message>
    <message>
        <source> TP%1（调试板报告 %2）</source>
        <translation> TP%1 (the board reports %2)</translation>
    </message>
    <message>
        <source> TP%1（无应答）</source>
        <translation> TP%1 (no answer)</translation>
    </message>
    <message>
        <source> TP%1（调试板的报告中没有该通道）</source>
        <translation> TP%1 (the board&apos;s reports leave this channel out)</translation>
    </message>
    <message>
        <source>已确认 %1/%2</source>
        <translation>Confirmed %1/%2</translation>
    </message>
    <message>
        <source>触摸会话 (*.txt);;所有文件 (*)</source>
        <translation>Touch sessions (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>CSV (*.csv);;所有文件 (*)</source>
        <translation>CSV (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>第 %1 行：</source>
        <translation>line %1: </translation>
    </message>
    <message numerus="yes">
        <source>正在写入 %n 个门限...</source>
        <translation>
            <numerusform>Writing %n threshold...</numerusform>
            <numerusform>Writing %n thresholds...</numerusform>
        </translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial numbers</translation>
    </message>
    <message>
        <source>序列号计数文件 (*)</source>
        <translation>Serial counter file (*)</translation>
    </message>
</context>
<context>
    <name>nrflash::DialogFileChooser</name>
    <message>
        <source>二、十六进制文件;(*.bin *.hex *.ihx *.ihex);;所有文件(*)</source>
        <translation>Binary and hex files (*.bin *.hex *.ihx *.ihex);;All files (*)</translation>
    </message>
    <message>
        <source>加载程序目录</source>
        <translation>Loader folder</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>nrflash::SerialNumberDialog</name>
    <message>
        <source>序列号</source>
        <translation>Serial numbers</translation>
    </message>
    <message>
        <source>连续编程时给每片芯片写入序列号(&amp;E)</source>
        <translation>Write a serial number into &amp;each chip in continuous programming</translation>
    </message>
    <message>
        <source>地址(&amp;A)</source>
        <translation>&amp;Address</translation>
    </message>
    <message>
        <source>序列号在芯片 Flash 中的地址，十进制或 0x 开头的十六进制</source>
        <translation>Where the serial number goes in the chip&apos;s flash, decimal or hex with 0x</translation>
    </message>
    <message>
        <source>字节数(&amp;W)</source>
        <translation>&amp;Width in bytes</translation>
    </message>
    <message>
        <source>序列号占用的字节数，1 到 16</source>
        <translation>The bytes the serial number takes, 1 to 16</translation>
    </message>
    <message>
        <source>二进制，低字节在前 (le)</source>
        <translation>Binary, least significant byte first (le)</translation>
    </message>
    <message>
        <source>二进制，高字节在前 (be)</source>
        <translation>Binary, most significant byte first (be)</translation>
    </message>
    <message>
        <source>BCD 码 (bcd)</source>
        <translation>BCD (bcd)</translation>
    </message>
    <message>
        <source>十进制字符 (ascii)</source>
        <translation>Decimal digits (ascii)</translation>
    </message>
    <message>
        <source>格式(&amp;F)</source>
        <translation>&amp;Format</translation>
    </message>
    <message>
        <source>序列号写入芯片的格式</source>
        <translation>How the serial number is written into the chip</translation>
    </message>
    <message>
        <source>起始值(&amp;S)</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>新建计数文件时的第一个序列号</source>
        <translation>The first serial number, when the counter file is made</translation>
    </message>
    <message>
        <source>步长(&amp;T)</source>
        <translation>S&amp;tep</translation>
    </message>
    <message>
        <source>相邻两个序列号之差</source>
        <translation>From one serial number to the next</translation>
    </message>
    <message>
        <source>浏览(&amp;B)...</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>选择计数文件</source>
        <translation>Chooses the counter file</translation>
    </message>
    <message>
        <source>计数文件(&amp;C)</source>
        <translation>&amp;Counter file</translation>
    </message>
    <message>
        <source>保存下一个序列号的文件，保证序列号不重复</source>
        <translation>The file that keeps the next serial number, so that no number is given twice</translation>
    </message>
    <message>
        <source>允许覆盖文件中的数据(&amp;O)</source>
        <translation>Write &amp;over data of the file</translation>
    </message>
    <message>
        <source>地址无效：%1</source>
        <translation>Not an address: %1</translation>
    </message>
    <message>
        <source>起始值无效：%1</source>
        <translation>Not a number: %1</translation>
    </message>
    <message>
        <source>步长无效：%1</source>
        <translation>Not a step: %1</translation>
    </message>
    <message>
        <source>请选择计数文件，它保证序列号不会重复</source>
        <translation>Choose a counter file: it keeps every serial number from being given twice</translation>
    </message>
    <message>
        <source>起始值 %1 超出 %2 字节的范围</source>
        <translation>The start %1 does not fit %2 bytes</translation>
    </message>
</context>
<context>
    <name>nrflash::TouchGraph</name>
    <message>
        <source>时间 (秒)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>差值</source>
        <translation>Difference</translation>
    </message>
</context>
<context>
    <name>nrflash::TouchTuningPanel</name>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>暂停曲线</source>
        <translation>Pauses the curves</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>显示全部历史</source>
        <translation>Shows the whole history</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>导出曲线数据为CSV</source>
        <translation>Exports the curve data as CSV</translation>
    </message>
    <message>
        <source>录制</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>录制会话</source>
        <translation>Records the session</translation>
    </message>
    <message>
        <source>单击通道表的通道可添加或移除曲线；滚轮缩放，拖动平移</source>
        <translation>Click a channel in the table to add or remove its curve; wheel zooms, dragging pans</translation>
    </message>
    <message>
        <source>曲线操作提示</source>
        <translation>Graph hint</translation>
    </message>
    <message>
        <source>触摸曲线</source>
        <translation>Touch curves</translation>
    </message>
    <message>
        <source>信噪比与建议门限</source>
        <translation>SNR, suggestions</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>TP</translation>
    </message>
    <message>
        <source>信号</source>
        <translation>Sig.</translation>
    </message>
    <message>
        <source>噪声</source>
        <translation>Noise</translation>
    </message>
    <message>
        <source>信噪比</source>
        <translation>SNR</translation>
    </message>
    <message>
        <source>门限值</source>
        <translation>Thr.</translation>
    </message>
    <message>
        <source>建议</source>
        <translation>Sugg.</translation>
    </message>
    <message>
        <source>应用建议门限</source>
        <translation>Apply suggestions</translation>
    </message>
    <message>
        <source>门限写入状态</source>
        <translation>Threshold write status</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>停止录制</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>信噪比低于5，按键不可靠</source>
        <translation>SNR below 5: the key is not reliable</translation>
    </message>
    <message>
        <source>尚未触摸，无建议</source>
        <translation>Not touched yet, no suggestion</translation>
    </message>
</context>
</TS>
