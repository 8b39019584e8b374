// Finds the verification code in the text of a received SMS, for the
// double-click on a row of the SMS list that copies the code alone.
//
// The text is GBK and is read by characters, never by bytes. Full-width
// digits and letters count as their ASCII forms and come out as ASCII.
//
// With a cue (验证码, 校验码, 动态码, 确认码, 激活码, 动态密码, "code", or 码 alone
// where it is not part of 号码, 密码, 二维码, 编码 or 条码): the run of 4 to 8
// digits, or of 4 to 8 letters and digits, that follows the cue within a few
// characters ("验证码：123456", "code is A1B2C3"), or else one that comes a few
// characters before it ("123456是您的验证码"). Single digits right after a cue
// with one space between each ("验证码 1 2 3 4") are one code, and so are groups
// of digits of one length joined by single spaces or hyphens, 4 to 8 digits in
// all ("code: 123-456", "验证码 482 913"). Cues that point
// at different codes make the text ambiguous.
//
// Without a cue, or when no cue has a code beside it: the one run of 4 to 8
// digits that is not part of a phone number, a date, a time, an amount of
// money, a count of minutes or the sender's signature in 【】. The same run
// twice is still one code; two different ones are ambiguous. Part of a phone
// number, with a cue or without, are digits grouped into one ("138 0013
// 8000"), masked ("138****8000"), the tail of one ("尾号1234") and a number to
// call ("客服95588", "请拨打 10086").
//
// A cue followed by 已 ("验证码已发送至您的手机", "验证码已失效") speaks of a
// code not in the text: only a code after it counts, and without one the text
// has no code.
//
// Ambiguous or absent: the empty text, and nothing should be copied.
#pragma once

#include <string>
#include <string_view>

std::string FindVerificationCode(std::string_view smsText);
