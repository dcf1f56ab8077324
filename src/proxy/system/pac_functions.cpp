#include "proxy/system/pac_functions.h"

namespace wirehub::proxy {

vek::string_view_t PacFunctions() noexcept {
    return R"script((function (global) {
    var WEEKDAYS = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
    var MONTHS = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

    function lower(text) { return String(text).toLowerCase(); }
    function position(names, name) { return names.indexOf(String(name).toUpperCase()); }

    // A dotted IPv4 address as a number, else null.
    function addressValue(text) {
        var bytes = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(text);
        if (!bytes || Math.max.apply(null, bytes.slice(1)) > 255)
            return null;
        return bytes[1] << 24 | bytes[2] << 16 | bytes[3] << 8 | bytes[4];
    }

    // A range whose end lies before its start wraps around.
    function within(value, from, to) {
        return from <= to ? from <= value && value <= to : from <= value || value <= to;
    }

    // The arguments without a final "GMT", and a reader of the local or the universal time accordingly.
    function timeQuery(args) {
        var values = Array.prototype.slice.call(args), now = new Date();
        var getter = values[values.length - 1] === 'GMT' && values.pop() ? 'getUTC' : 'get';
        return {values: values, now: function (field) { return now[getter + field](); }};
    }

    global.alert = function () {};
    global.convert_addr = addressValue;
    global.isPlainHostName = function (host) { return !/[.:]/.test(host); };
    global.dnsDomainLevels = function (host) { return String(host).split('.').length - 1; };
    global.dnsDomainIs = function (host, domain) { return lower(host).endsWith(lower(domain)); };
    global.isResolvable = function (host) { return dnsResolve(host) !== null; };
    global.isResolvableEx = function (host) { return dnsResolveEx(host) !== ''; };
    global.getClientVersion = function () { return '1.0'; };

    global.localHostOrDomainIs = function (host, name) {
        return lower(host) === lower(name) || (isPlainHostName(host) && lower(name).startsWith(lower(host) + '.'));
    };

    global.isInNet = function (host, network, mask) {
        network = addressValue(network);
        mask = addressValue(mask);
        var address = addressValue(host);
        if (address === null && host)
            address = addressValue(dnsResolve(host));
        return address !== null && network !== null && mask !== null && ((address ^ network) & mask) === 0;
    };

    // Only the last "*" is ever tried again, so no pattern takes exponential time.
    global.shExpMatch = function (text, pattern) {
        text = String(text);
        pattern = String(pattern);
        var t = 0, p = 0, star = -1, retry = 0;
        while (t < text.length) {
            if (pattern[p] === '*') {
                star = p++;
                retry = t;
            } else if (pattern[p] === '?' || pattern[p] === text[t]) {
                ++p;
                ++t;
            } else if (star >= 0) {
                p = star + 1;
                t = ++retry;
            } else {
                return false;
            }
        }
        while (pattern[p] === '*')
            ++p;
        return p === pattern.length;
    };

    global.weekdayRange = function () {
        var query = timeQuery(arguments), days = query.values;
        var from = position(WEEKDAYS, days[0]), to = position(WEEKDAYS, days[days.length - 1]);
        return from >= 0 && to >= 0 && within(query.now('Day'), from, to);
    };

    // One date or two, each made of any of a day, a month and a year. Only the fields that are named are compared.
    global.dateRange = function () {
        var query = timeQuery(arguments), from = 0, to = 0, today = 0, named = {};
        query.values.forEach(function (value) {
            var month = position(MONTHS, value);
            var field = month >= 0 ? 'Month' : value > 31 ? 'FullYear' : 'Date';
            var weight = {Date: 1, Month: 32, FullYear: 512}[field];
            var amount = weight * (month >= 0 ? month : value);
            if (field in named) {
                to += amount - named[field];
            } else {
                named[field] = amount;
                from += amount;
                to += amount;
                today += weight * query.now(field);
            }
        });
        return query.values.length > 0 && (from <= to || !('FullYear' in named)) && within(today, from, to);
    };

    // An hour, or two times with hours, minutes and seconds; the last unit that is named counts whole.
    global.timeRange = function () {
        var query = timeQuery(arguments), values = query.values, from = 0, to = 0, now = 0;
        if (values.length === 1)
            values.push(values[0]);
        var fields = values.length / 2;
        if (fields !== 1 && fields !== 2 && fields !== 3)
            return false;
        for (var i = 0; i < fields; ++i) {
            from = from * 60 + Number(values[i]);
            to = to * 60 + Number(values[fields + i]);
            now = now * 60 + query.now(['Hours', 'Minutes', 'Seconds'][i]);
        }
        return within(now, from, to);
    };
})(this);)script";
}

}  // namespace wirehub::proxy
