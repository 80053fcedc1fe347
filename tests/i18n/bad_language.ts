<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="zh_CN">
<context>
    <name>nrflash</name>
    <message>
        <source>德语</source>
        <translation>Deutsch</translation>
    </message>
</context>
</TS>
